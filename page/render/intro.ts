// The intro card with the song's title, composer and note, shown before the first line.
import type { LyricsLine, SongMeta } from "../editor/lyrics/types";
import { type Box, countdownIsOn, withAlpha } from "./countdown";
import { type Ctx2D, cssFontFamily, offscreenMeasureContext } from "./layout";
import type { StyleConfig } from "./styleConfig";

export interface IntroRow {
  text: string;
  fontPx: number;
  color: string;
  width: number;
  centerY: number;
  ascent: number;
  descent: number;
}

export interface IntroLayout {
  rows: IntroRow[];
  accentLineY: number | null;
  accentLineWidth: number;
}

const REFERENCE_SIZE = 72;
const WIDTH_LIMIT = 1040;
const SHRINK_FLOOR = 0.4;
const CARD_MARGIN = 20;
const LEAD_OUT_SEC = 0.3;
const MAX_FADE_SEC = 0.6;

export function introColors(style: StyleConfig): { title: string; sub: string } {
  return { title: style.introTitleColor || style.fillColor, sub: style.introSubColor || style.activeColor };
}

export function introBackground(style: StyleConfig): { fill: string; radiusPx: number } {
  return {
    fill: withAlpha(style.introBgColor, style.introBgOpacity / 100),
    radiusPx: (16 * style.introTitleSize) / REFERENCE_SIZE,
  };
}

export function hasIntroText(meta: SongMeta): boolean {
  return [meta.title, meta.composer, meta.note].some((text) => (text ?? "").trim() !== "");
}

// The card ends before the first line and before that line's countdown.
export function introWindow(lines: readonly LyricsLine[], style: StyleConfig): { end: number } | null {
  if (style.introStyle === "none" || !(style.introDuration > 0)) return null;
  let end = style.introDuration;
  const first = lines.find((line) => line.startTime !== null);
  if (first && first.startTime !== null) {
    end = Math.min(end, first.startTime - LEAD_OUT_SEC);
    if (countdownIsOn(style)) end = Math.min(end, first.startTime - style.countdownDuration - LEAD_OUT_SEC);
  }
  return end > 0 ? { end } : null;
}

export function introAlpha(window: { end: number } | null, t: number): number {
  if (!window) return 0;
  const { end } = window;
  if (t < 0 || t >= end) return 0;
  const r = Math.min(MAX_FADE_SEC, end / 2);
  if (r <= 0) return 1;
  if (t < r) return t / r;
  if (t > end - r) return (end - t) / r;
  return 1;
}

export function setIntroFont(ctx: Ctx2D, px: number, fontFamily: string): void {
  ctx.font = `700 ${px}px ${cssFontFamily(fontFamily)}`;
}

export function layoutIntroCard(meta: SongMeta, style: StyleConfig, H = 720): IntroLayout | null {
  if (!hasIntroText(meta)) return null;
  const colors = introColors(style);
  const size = style.introTitleSize;
  const wanted = [
    { text: (meta.title ?? "").trim(), px: size, color: colors.title },
    { text: (meta.composer ?? "").trim(), px: (size * 32) / REFERENCE_SIZE, color: colors.sub },
    {
      text: (meta.note ?? "").trim(),
      px: (size * 24) / REFERENCE_SIZE,
      color: withAlpha(colors.title, 0.75),
    },
  ].filter((row) => row.text !== "");
  if (wanted.length === 0) return null;
  const ctx = offscreenMeasureContext();
  const rows: IntroRow[] = wanted.map(({ text, px, color }) => {
    setIntroFont(ctx, px, style.fontFamily);
    let m = ctx.measureText(text);
    let fontPx = px;
    if (m.width > WIDTH_LIMIT) {
      fontPx = px * Math.max(SHRINK_FLOOR, WIDTH_LIMIT / m.width);
      setIntroFont(ctx, fontPx, style.fontFamily);
      m = ctx.measureText(text);
    }
    return {
      text,
      fontPx,
      color,
      width: m.width,
      centerY: 0,
      ascent: m.fontBoundingBoxAscent ?? 0.8 * fontPx,
      descent: m.fontBoundingBoxDescent ?? 0.2 * fontPx,
    };
  });
  const c = size / REFERENCE_SIZE;
  const g = 20 * c;
  const b = 24 * c;
  const stack =
    rows.reduce((sum, row) => sum + row.fontPx, 0) +
    (rows.length >= 2 ? 2 * b : 0) +
    Math.max(0, rows.length - 2) * g;
  let y = H / 2 - stack / 2;
  let accentLineY: number | null = null;
  rows.forEach((row, i) => {
    y += row.fontPx / 2;
    row.centerY = y;
    y += row.fontPx / 2;
    if (i === 0 && rows.length > 1) {
      y += b;
      accentLineY = y;
      y += b;
    } else if (i > 0 && i < rows.length - 1) {
      y += g;
    }
  });
  return { rows, accentLineY, accentLineWidth: 64 * c };
}

export function introCardBox(layout: IntroLayout): Box {
  let w = Math.max(...layout.rows.map((row) => row.width));
  if (layout.accentLineY !== null) w = Math.max(w, layout.accentLineWidth);
  const top = Math.min(...layout.rows.map((row) => row.centerY - row.ascent));
  const bottom = Math.max(...layout.rows.map((row) => row.centerY + row.descent));
  return {
    left: (1280 - w) / 2 - CARD_MARGIN,
    top: top - CARD_MARGIN,
    width: w + 2 * CARD_MARGIN,
    height: bottom - top + 2 * CARD_MARGIN,
  };
}

export function drawIntroCard(
  ctx: Ctx2D,
  layout: IntroLayout,
  style: StyleConfig,
  centerX: number,
  offsetY: number,
  alpha: number,
): void {
  if (alpha <= 0) return;
  ctx.save();
  ctx.globalAlpha = alpha;
  ctx.textAlign = "center";
  ctx.textBaseline = "alphabetic";
  if (style.introBgOpacity > 0) {
    const box = introCardBox(layout);
    const bg = introBackground(style);
    ctx.beginPath();
    ctx.roundRect(box.left + centerX - 640, box.top + offsetY, box.width, box.height, bg.radiusPx);
    ctx.fillStyle = bg.fill;
    ctx.fill();
  }
  for (const row of layout.rows) {
    setIntroFont(ctx, row.fontPx, style.fontFamily);
    ctx.fillStyle = row.color;
    ctx.fillText(row.text, centerX, row.centerY + offsetY);
  }
  if (layout.accentLineY !== null) {
    ctx.fillStyle = introColors(style).sub;
    ctx.fillRect(
      centerX - layout.accentLineWidth / 2,
      layout.accentLineY + offsetY - 1,
      layout.accentLineWidth,
      2,
    );
  }
  ctx.restore();
}

export function drawIntroAt(
  ctx: Ctx2D,
  meta: SongMeta,
  lines: readonly LyricsLine[],
  style: StyleConfig,
  t: number,
  H: number,
): void {
  if (!hasIntroText(meta)) return;
  const alpha = introAlpha(introWindow(lines, style), t);
  if (alpha <= 0) return;
  const layout = layoutIntroCard(meta, style, H);
  if (layout) drawIntroCard(ctx, layout, style, 640, 0, alpha);
}
