// Measuring and placing lyric lines, and how far a line is sung at a time t.
import type { LyricsLine, Syllable } from "../editor/lyrics/types";
import type { StyleConfig } from "./styleConfig";

export type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export interface SyllableMetrics {
  left: number;
  right: number;
  baseWidth: number;
}

export interface LineMetrics {
  syllables: SyllableMetrics[];
  totalWidth: number;
  leftInkOverflow: number;
  rightInkOverflow: number;
}

export interface FittedLine extends LineMetrics {
  fontPx: number;
}

export interface SweepSegment {
  tStart: number;
  tEnd: number;
  xStart: number;
  xEnd: number;
  hold: boolean;
}

export type ResolvedAlignment = "left" | "center" | "right";

export const SIDE_MARGIN = 120;
const SHRINK_FLOOR = 0.6;
export const RUBY_SCALE = 0.5;

export const OFFSCREEN_UNAVAILABLE = "OffscreenCanvas 2D context unavailable";

// Families the font grammar knows as keywords; every other family is quoted so that a name such as
// "Font (1)" or one holding a quote still selects that font instead of making the font string invalid.
const GENERIC_FAMILIES = new Set([
  "serif",
  "sans-serif",
  "monospace",
  "cursive",
  "fantasy",
  "system-ui",
  "ui-serif",
  "ui-sans-serif",
  "ui-monospace",
  "ui-rounded",
  "math",
  "emoji",
  "fangsong",
]);

export function cssFontFamily(family: string): string {
  const name = family.trim();
  // An empty family would make the whole font string invalid, and the context would keep its last font.
  if (name === "") return "system-ui";
  if (GENERIC_FAMILIES.has(name.toLowerCase())) return name;
  return `"${name.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;
}

/** The canvas font of a lyric line: "bold 42px system-ui". */
export function lyricFont(px: number, fontFamily: string, bold: boolean): string {
  return `${bold ? "bold " : ""}${px}px ${cssFontFamily(fontFamily)}`;
}

export function setLyricFont(ctx: Ctx2D, px: number, fontFamily: string, bold: boolean): void {
  ctx.font = lyricFont(px, fontFamily, bold);
}

export function applyUppercase(text: string, uppercase: boolean): string {
  return uppercase ? text.toUpperCase() : text;
}

export function resolveAlignment(alignment: string, row: number, layoutMode: string): ResolvedAlignment {
  if (alignment === "split") {
    if (layoutMode !== "two-rows") return "center";
    return row === 0 ? "left" : "right";
  }
  return alignment as ResolvedAlignment;
}

export function availableWidthFor(alignment: ResolvedAlignment): number {
  return alignment === "center" ? 1280 : 1280 - 2 * SIDE_MARGIN;
}

// Left edge of a fitted line before the slot's own offset is added.
export function lineLeftEdge(alignment: ResolvedAlignment, totalWidth: number): number {
  if (alignment === "left") return SIDE_MARGIN;
  if (alignment === "right") return 1280 - SIDE_MARGIN - totalWidth;
  return (1280 - totalWidth) / 2;
}

// How far glyph ink reaches outside the advance box on either side.
export function inkOverflow(
  ctx: Ctx2D,
  text: string,
  px: number,
  fontFamily: string,
  bold: boolean,
): { left: number; right: number } {
  if (text === "") return { left: 0, right: 0 };
  setLyricFont(ctx, px, fontFamily, bold);
  const m = ctx.measureText(text);
  return {
    left: Math.max(0, m.actualBoundingBoxLeft ?? 0),
    right: Math.max(0, (m.actualBoundingBoxRight ?? m.width) - m.width),
  };
}

/**
 * How far the alphabetic baseline of `font` lies below the "middle" baseline on which the frame renderer
 * centres a line or the countdown's digits (the middle of the face's em box); null when the context cannot
 * tell. Glyph tops are measured against both baselines, since that needs only the widely supported ink
 * metrics.
 */
export function baselineBelowMiddle(ctx: Ctx2D, font: string): number | null {
  ctx.font = font;
  const saved = ctx.textBaseline;
  ctx.textBaseline = "middle";
  const fromMiddle = ctx.measureText("H").actualBoundingBoxAscent;
  ctx.textBaseline = "alphabetic";
  const fromBaseline = ctx.measureText("H").actualBoundingBoxAscent;
  ctx.textBaseline = saved;
  const drop = fromBaseline - fromMiddle;
  return Number.isFinite(drop) ? drop : null;
}

export function measureLine(
  ctx: Ctx2D,
  line: LyricsLine,
  fontFamily: string,
  px: number,
  bold: boolean,
  uppercase: boolean,
): LineMetrics {
  setLyricFont(ctx, px, fontFamily, bold);
  const space = ctx.measureText(" ").width;
  const syllables: SyllableMetrics[] = [];
  let x = 0;
  line.syllables.forEach((syl, i) => {
    const base = ctx.measureText(applyUppercase(syl.text, uppercase)).width;
    let slot = base;
    if (syl.ruby) {
      setLyricFont(ctx, px * RUBY_SCALE, fontFamily, bold);
      slot = Math.max(base, ctx.measureText(syl.ruby).width);
      setLyricFont(ctx, px, fontFamily, bold);
    }
    syllables.push({ left: x, right: x + slot, baseWidth: base });
    x += slot;
    if (i < line.syllables.length - 1) x += space;
  });
  const n = line.syllables.length;
  const first = n > 0 ? applyUppercase(line.syllables[0].text, uppercase) : "";
  const last = n > 0 ? applyUppercase(line.syllables[n - 1].text, uppercase) : "";
  const leftInk = inkOverflow(ctx, first, px, fontFamily, bold).left;
  const rightInk = inkOverflow(ctx, last, px, fontFamily, bold).right;
  return { syllables, totalWidth: x, leftInkOverflow: leftInk, rightInkOverflow: rightInk };
}

// Shrinks a line to the available width down to 0.6 of the font size; lines never wrap.
export function fitLine(ctx: Ctx2D, line: LyricsLine, style: StyleConfig, W: number): FittedLine {
  const { fontSize, fontFamily, bold, uppercase } = style;
  const natural = measureLine(ctx, line, fontFamily, fontSize, bold, uppercase);
  if (W > 0 && natural.totalWidth > W) {
    const fontPx = fontSize * Math.max(SHRINK_FLOOR, W / natural.totalWidth);
    return { ...measureLine(ctx, line, fontFamily, fontPx, bold, uppercase), fontPx };
  }
  return { ...natural, fontPx: fontSize };
}

interface CacheEntry {
  fontFaces: number;
  fontSize: number;
  fontFamily: string;
  W: number;
  bold: boolean;
  uppercase: boolean;
  generation: number;
  fitted: FittedLine;
}

const fitCache = new WeakMap<LyricsLine, CacheEntry>();
// Bumped whenever a font finishes loading: widths measured with a fallback face before then are stale.
let fontGeneration = 0;
let watchingFonts = false;

export function dropMeasureCache(): void {
  fontGeneration++;
}

function documentFonts(): FontFaceSet | undefined {
  return (globalThis as { document?: Document }).document?.fonts;
}

function watchFontLoads(): void {
  if (watchingFonts) return;
  watchingFonts = true;
  documentFonts()?.addEventListener("loadingdone", dropMeasureCache);
}

export function fitLineCached(ctx: Ctx2D, line: LyricsLine, style: StyleConfig, W: number): FittedLine {
  watchFontLoads();
  // A face made from bytes is loaded before it is added to the document, so adding it fires no loading
  // event: the number of registered faces is part of the key as well.
  const fontFaces = documentFonts()?.size ?? 0;
  const hit = fitCache.get(line);
  if (
    hit &&
    hit.generation === fontGeneration &&
    hit.fontFaces === fontFaces &&
    hit.fontSize === style.fontSize &&
    hit.fontFamily === style.fontFamily &&
    hit.W === W &&
    hit.bold === style.bold &&
    hit.uppercase === style.uppercase
  ) {
    return hit.fitted;
  }
  const fitted = fitLine(ctx, line, style, W);
  fitCache.set(line, {
    fontFaces,
    fontSize: style.fontSize,
    fontFamily: style.fontFamily,
    W,
    bold: style.bold,
    uppercase: style.uppercase,
    generation: fontGeneration,
    fitted,
  });
  return fitted;
}

export function buildSweepSegments(
  syllables: readonly Syllable[],
  measured: readonly SyllableMetrics[],
  highlightMode: string,
): SweepSegment[] {
  if (highlightMode === "none") return [];
  if (highlightMode === "line") {
    const s = syllables[0]?.startTime ?? null;
    const right = measured.reduce((max, m) => Math.max(max, m.right), 0);
    if (s === null || right <= 0) return [];
    return [{ tStart: s, tEnd: s, xStart: right, xEnd: right, hold: true }];
  }
  const out: SweepSegment[] = [];
  for (let i = 0; i < syllables.length; i++) {
    const syl = syllables[i];
    const m = measured[i];
    if (syl.startTime === null || syl.endTime === null || !m) break;
    out.push({ tStart: syl.startTime, tEnd: syl.endTime, xStart: m.left, xEnd: m.right, hold: false });
    const next = syllables[i + 1];
    if (next && next.startTime !== null && next.endTime !== null && next.startTime > syl.endTime) {
      out.push({ tStart: syl.endTime, tEnd: next.startTime, xStart: m.right, xEnd: m.right, hold: true });
    }
  }
  return out;
}

export function sweepPosition(t: number, segments: readonly SweepSegment[], total: number): number {
  const clamp = (x: number) => Math.min(total, Math.max(0, x));
  if (segments.length === 0 || t <= segments[0].tStart) return 0;
  const last = segments[segments.length - 1];
  if (t >= last.tEnd) return clamp(last.xEnd);
  let before = 0;
  for (const seg of segments) {
    if (seg.tStart <= t && t <= seg.tEnd) {
      if (seg.hold || seg.tEnd === seg.tStart) return clamp(seg.xStart);
      return clamp(seg.xStart + ((seg.xEnd - seg.xStart) * (t - seg.tStart)) / (seg.tEnd - seg.tStart));
    }
    if (seg.tEnd < t) before = seg.xEnd;
  }
  return clamp(before);
}

const companions = new WeakMap<LyricsLine, LyricsLine>();

// The translation drawn as a line of its own: one syllable spanning the line's times.
export function companionLine(line: LyricsLine): LyricsLine {
  let made = companions.get(line);
  if (!made) {
    const text = line.translation ?? "";
    made = {
      ...line,
      text,
      syllables: [{ id: `${line.id}-translation`, text, startTime: line.startTime, endTime: line.endTime }],
    };
    companions.set(line, made);
  }
  return made;
}

export function resolveBilingual(
  line: LyricsLine,
  style: StyleConfig,
): { line: LyricsLine; showCompanion: boolean } {
  if (!line.translation || style.bilingualDisplay === "primary") return { line, showCompanion: false };
  if (style.bilingualDisplay === "both") return { line, showCompanion: true };
  if (style.bilingualDisplay === "translation") return { line: companionLine(line), showCompanion: false };
  return { line, showCompanion: false };
}

export function translationScaleOf(style: StyleConfig): number {
  const k = style.translationScale;
  if (!k || !Number.isFinite(k)) return 0.3;
  return Math.min(1, Math.max(0.3, k));
}

// Distance between the primary row's centre and its companion's; negative when the companion is above.
export function companionOffset(primaryPx: number, companionPx: number, position: string): number {
  const d = (primaryPx + companionPx) * 0.62;
  return position === "above" ? -d : d;
}

let sharedMeasureCtx: Ctx2D | null | undefined;
let sharedOffscreenCtx: OffscreenCanvasRenderingContext2D | undefined;

// The preview's measuring context; null when the platform cannot make a 2D context.
export function measureContext(): Ctx2D | null {
  if (sharedMeasureCtx !== undefined) return sharedMeasureCtx;
  const doc = (globalThis as { document?: Document }).document;
  let ctx: Ctx2D | null = null;
  try {
    if (doc) ctx = doc.createElement("canvas").getContext("2d");
    else if (typeof OffscreenCanvas !== "undefined") ctx = new OffscreenCanvas(1, 1).getContext("2d");
  } catch {
    ctx = null;
  }
  sharedMeasureCtx = ctx;
  return ctx;
}

export function offscreenMeasureContext(): OffscreenCanvasRenderingContext2D {
  if (sharedOffscreenCtx) return sharedOffscreenCtx;
  const ctx = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(1, 1).getContext("2d") : null;
  if (!ctx) throw new Error(OFFSCREEN_UNAVAILABLE);
  sharedOffscreenCtx = ctx;
  return ctx;
}
