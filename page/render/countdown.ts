// The countdown before each verse: its timing, where it hangs above its line, and its drawing.
import type { LyricsLine } from "../editor/lyrics/types";
import {
  availableWidthFor,
  type Ctx2D,
  fitLineCached,
  lineLeftEdge,
  offscreenMeasureContext,
  resolveAlignment,
} from "./layout";
import { scheduleVisibleLines } from "./scheduler";
import type { StyleConfig } from "./styleConfig";

export interface CountdownState {
  secondsLeft: number;
  lineIdx: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const DIGITS_HEIGHT = 96;
/** The face of the countdown's digits at `px` (design units on the canvas, CSS pixels in the preview). */
export function digitsFont(px: number): string {
  return `900 ${px}px Inter, sans-serif`;
}
const DOT = 16;
const DOT_PITCH = 32;
const LIT_SCALE = 1.1;
const GAP_ABOVE_LINE = 16;

// Anything but a six-digit hex colour, a missing value from an old record included, gives the accent colour.
export function withAlpha(colour: string, alpha: number): string {
  const text = typeof colour === "string" ? colour.trim() : "";
  const m = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  const [r, g, b] = m ? [m[1], m[2], m[3]].map((h) => Number.parseInt(h, 16)) : [52, 213, 154];
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export function countdownIsOn(style: StyleConfig): boolean {
  return style.countdownStyle !== "none" && style.countdownDuration > 0;
}

export function countdownState(lines: readonly LyricsLine[], style: StyleConfig, t: number): CountdownState {
  const d = style.countdownDuration;
  if (!countdownIsOn(style)) return { secondsLeft: 0, lineIdx: -1 };
  for (let i = 0; i < lines.length; i++) {
    const s = lines[i].startTime;
    if (s === null || !(i === 0 || lines[i].isVerseStart)) continue;
    if (s > t && s - t <= d) return { secondsLeft: Math.ceil(s - t), lineIdx: i };
  }
  return { secondsLeft: 0, lineIdx: -1 };
}

export function countdownWidth(style: StyleConfig, secondsLeft: number): number {
  if (style.countdownStyle === "dots") {
    const n = style.countdownDuration;
    return n * DOT + (n - 1) * DOT;
  }
  const ctx = offscreenMeasureContext();
  ctx.font = digitsFont(DIGITS_HEIGHT);
  return ctx.measureText(String(secondsLeft)).width;
}

export function countdownHeight(style: StyleConfig): number {
  return style.countdownStyle === "dots" ? DOT : DIGITS_HEIGHT;
}

// Hangs above the left edge of its line, or centred at 0.38 H while the line is not on screen yet.
export function countdownPosition(
  lines: readonly LyricsLine[],
  style: StyleConfig,
  t: number,
  state: CountdownState,
  H = 720,
): { x: number; centerY: number } {
  const w = countdownWidth(style, state.secondsLeft);
  const half = countdownHeight(style) / 2;
  const slot = scheduleVisibleLines(lines, style, t).find((s) => s.lineIdx === state.lineIdx);
  if (!slot) return { x: (1280 - w) / 2, centerY: 0.38 * H + half };
  const a = resolveAlignment(style.alignment, slot.row, style.layoutMode);
  const fitted = fitLineCached(offscreenMeasureContext(), lines[slot.lineIdx], style, availableWidthFor(a));
  return {
    x: lineLeftEdge(a, fitted.totalWidth) + slot.offsetXRatio * 1280,
    centerY: slot.topRatio * H + slot.offsetYRatio * H - 0.9 * fitted.fontPx - GAP_ABOVE_LINE - half,
  };
}

export function countdownBox(
  style: StyleConfig,
  secondsLeft: number,
  position: { x: number; centerY: number },
): Box {
  const dots = style.countdownStyle === "dots";
  const m = dots ? 4.8 : 19;
  const width = countdownWidth(style, secondsLeft) + 2 * m;
  const height = (dots ? DOT * LIT_SCALE : DIGITS_HEIGHT) + 2 * m;
  return { left: position.x - m, top: position.centerY - height / 2, width, height };
}

// Draws the countdown with `secondsLeft` to go, starting at x and centred on centerY.
type CountdownPainter = (
  ctx: Ctx2D,
  style: StyleConfig,
  secondsLeft: number,
  x: number,
  centerY: number,
) => void;

export const drawNumbersCountdown: CountdownPainter = (ctx, style, secondsLeft, x, centerY) => {
  ctx.save();
  ctx.font = digitsFont(DIGITS_HEIGHT);
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  // The glow is in the target's own pixels: it does not grow with the output scale.
  ctx.shadowColor = withAlpha(style.activeColor, 0.6);
  ctx.shadowBlur = 15;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
  ctx.fillStyle = style.activeColor;
  ctx.fillText(String(secondsLeft), x, centerY);
  ctx.restore();
};

// Dots light from the left: one when the countdown starts, all of them in its last second.
export const drawDotsCountdown: CountdownPainter = (ctx, style, secondsLeft, x, centerY) => {
  const n = style.countdownDuration;
  ctx.save();
  ctx.shadowColor = "rgba(0, 0, 0, 0)";
  ctx.shadowBlur = 0;
  ctx.lineWidth = 1;
  for (let i = 0; i < n; i++) {
    const lit = secondsLeft <= n - i;
    ctx.beginPath();
    ctx.arc(
      x + DOT_PITCH * i + DOT / 2,
      centerY,
      lit ? (DOT / 2) * LIT_SCALE - 0.5 : DOT / 2 - 0.5,
      0,
      Math.PI * 2,
    );
    ctx.fillStyle = lit ? style.activeColor : "#242628";
    ctx.strokeStyle = lit ? style.strokeColor : "#303236";
    ctx.fill();
    ctx.stroke();
  }
  ctx.restore();
};

export const drawCountdown: CountdownPainter = (ctx, style, secondsLeft, x, centerY) => {
  if (secondsLeft <= 0 || style.countdownStyle === "none") return;
  const paint = style.countdownStyle === "dots" ? drawDotsCountdown : drawNumbersCountdown;
  paint(ctx, style, secondsLeft, x, centerY);
};

export function drawCountdownAt(
  ctx: Ctx2D,
  lines: readonly LyricsLine[],
  style: StyleConfig,
  t: number,
  H: number,
): void {
  const state = countdownState(lines, style, t);
  if (state.secondsLeft <= 0) return;
  const pos = countdownPosition(lines, style, t, state, H);
  drawCountdown(ctx, style, state.secondsLeft, pos.x, pos.centerY);
}
