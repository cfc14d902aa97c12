// Draws one lyric line in design units: outline under fill, the idle, base and active passes, the sung part
// cut at the sweep position with a feathered edge, italic shear, ruby and the translation companion.
import type { LyricsLine } from "../editor/lyrics/types";
import {
  applyUppercase,
  availableWidthFor,
  buildSweepSegments,
  type Ctx2D,
  companionLine,
  companionOffset,
  type FittedLine,
  fitLineCached,
  lineLeftEdge,
  RUBY_SCALE,
  resolveAlignment,
  resolveBilingual,
  setLyricFont,
  sweepPosition,
  translationScaleOf,
} from "./layout";
import type { LineSlot } from "./scheduler";
import { featherPx, type StyleConfig } from "./styleConfig";
import { createSurface } from "./surface";

export interface LineDrawRequest {
  ctx: Ctx2D;
  line: LyricsLine;
  measured: FittedLine;
  styleConfig: StyleConfig;
  originX: number;
  centerY: number;
  time: number;
  isActive: boolean;
}

export interface LayerColors {
  stroke: string | null;
  fill: string | null;
  strokeWidth: number;
  shadowColor: string | null;
  shadowBlur: number;
  shadowOffsetX: number;
  shadowOffsetY: number;
}

export interface SweepClip {
  left: number;
  right: number;
  top: number;
  height: number;
  textOriginX: number;
  fullyRevealed: boolean;
  featherPx: number;
}

export type LinePass = "idle" | "base" | "active";

const IDLE_ALPHA = 0.5;
const IDLE_MARGIN = 4;
const RUBY_RISE = 0.65;
export const italicSlope = Math.tan((12 * Math.PI) / 180);

export function capStrokeWidth(w: number, px: number): number {
  return Math.min(w, 0.22 * px);
}

export function rubyStrokeWidth(w: number, px: number): number {
  return Math.min(0.5 * w, 0.02 * px);
}

export function shadowVector(degrees: number, offset: number): { dx: number; dy: number } {
  const rad = (degrees * Math.PI) / 180;
  return { dx: offset * Math.cos(rad), dy: offset * Math.sin(rad) };
}

export function shadowPadding(degrees: number, offset: number, blur: number): { x: number; y: number } {
  const { dx, dy } = shadowVector(degrees, offset);
  return { x: Math.abs(dx) + blur, y: Math.abs(dy) + blur };
}

// Outline width in units at the fitted size: the outline follows the shrink-to-fit factor.
function scaledStroke(width: number, style: StyleConfig, px: number): number {
  const scale = style.fontSize > 0 ? px / style.fontSize : 0;
  return capStrokeWidth(width * scale, px);
}

export function activeStrokeHalf(style: StyleConfig, px: number): number {
  return scaledStroke(style.strokeWidth, style, px) / 2;
}

const companionStyles = new WeakMap<StyleConfig, StyleConfig>();

export function companionStyle(style: StyleConfig): StyleConfig {
  let made = companionStyles.get(style);
  if (!made) {
    const k = translationScaleOf(style);
    made = {
      ...style,
      fontSize: style.fontSize * k,
      strokeWidth: style.strokeWidth * k,
      idleStrokeWidth: style.strokeWidth * k,
      idleStrokeColor: style.strokeColor,
      idleShadowColor: style.shadowColor,
      idleShadowBlur: style.shadowBlur,
      idleShadowDirection: style.shadowDirection,
      idleShadowOffset: style.shadowOffset,
    };
    companionStyles.set(style, made);
  }
  return made;
}

function layerShadow(color: string, blur: number, degrees: number, offset: number) {
  const { dx, dy } = shadowVector(degrees, offset);
  return { shadowColor: color, shadowBlur: blur, shadowOffsetX: dx, shadowOffsetY: dy };
}

function outlineLayer(
  stroke: string,
  width: number,
  shadow: ReturnType<typeof layerShadow> | null,
): LayerColors {
  return {
    stroke,
    fill: stroke,
    strokeWidth: width,
    ...(shadow ?? { shadowColor: null, shadowBlur: 0, shadowOffsetX: 0, shadowOffsetY: 0 }),
  };
}

function fillLayer(fill: string): LayerColors {
  return {
    stroke: null,
    fill,
    strokeWidth: 0,
    shadowColor: null,
    shadowBlur: 0,
    shadowOffsetX: 0,
    shadowOffsetY: 0,
  };
}

export function drawTextLayer(request: LineDrawRequest, colors: LayerColors): void {
  const { ctx, line, measured, styleConfig: style, originX, centerY } = request;
  const px = measured.fontPx;
  const w = scaledStroke(colors.strokeWidth, style, px);
  ctx.save();
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  ctx.lineJoin = "round";
  const useShadow =
    colors.shadowColor !== null &&
    (colors.shadowBlur !== 0 || colors.shadowOffsetX !== 0 || colors.shadowOffsetY !== 0);
  // A context's shadow is in device pixels and ignores the transform, so it is mapped through the
  // transform by hand: it then grows with the export scale and leans with the italic shear.
  const shadowOn = () => {
    if (!useShadow) return;
    const m = ctx.getTransform();
    ctx.shadowColor = colors.shadowColor as string;
    ctx.shadowBlur = colors.shadowBlur * Math.hypot(m.a, m.b);
    ctx.shadowOffsetX = m.a * colors.shadowOffsetX + m.c * colors.shadowOffsetY;
    ctx.shadowOffsetY = m.b * colors.shadowOffsetX + m.d * colors.shadowOffsetY;
  };
  const shadowOff = () => {
    ctx.shadowColor = "rgba(0, 0, 0, 0)";
    ctx.shadowBlur = 0;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
  };
  const paint = (text: string, x: number, y: number, width: number) => {
    if (colors.stroke !== null && colors.fill !== null && width > 0) {
      ctx.fillStyle = colors.fill;
      ctx.fillText(text, x, y);
      shadowOff();
      ctx.lineWidth = width;
      ctx.strokeStyle = colors.stroke;
      ctx.strokeText(text, x, y);
      shadowOn();
    } else if (colors.stroke !== null && width > 0) {
      ctx.lineWidth = width;
      ctx.strokeStyle = colors.stroke;
      ctx.strokeText(text, x, y);
    } else if (colors.stroke === null && colors.fill !== null) {
      ctx.fillStyle = colors.fill;
      ctx.fillText(text, x, y);
    }
  };
  shadowOff();
  shadowOn();
  line.syllables.forEach((syl, i) => {
    const slot = measured.syllables[i];
    if (!slot) return;
    const slotWidth = slot.right - slot.left;
    setLyricFont(ctx, px, style.fontFamily, style.bold);
    paint(
      applyUppercase(syl.text, style.uppercase),
      originX + slot.left + (slotWidth - slot.baseWidth) / 2,
      centerY,
      w,
    );
    if (syl.ruby) {
      setLyricFont(ctx, px * RUBY_SCALE, style.fontFamily, style.bold);
      const r = ctx.measureText(syl.ruby).width;
      paint(
        syl.ruby,
        originX + slot.left + (slotWidth - r) / 2,
        centerY - RUBY_RISE * px,
        rubyStrokeWidth(w, px),
      );
    }
  });
  ctx.restore();
}

// An outline copy (casting the shadow) under a plain fill: the look of every pass.
function outlinedText(
  request: LineDrawRequest,
  stroke: string,
  width: number,
  shadow: ReturnType<typeof layerShadow> | null,
  fill: string,
): void {
  drawTextLayer(request, outlineLayer(stroke, width, shadow));
  drawTextLayer(request, fillLayer(fill));
}

const idleShadowOf = (s: StyleConfig) =>
  layerShadow(s.idleShadowColor, s.idleShadowBlur, s.idleShadowDirection, s.idleShadowOffset);

function basePass(request: LineDrawRequest): void {
  const s = request.styleConfig;
  outlinedText(request, s.idleStrokeColor, s.idleStrokeWidth, idleShadowOf(s), s.fillColor);
}

function activePass(request: LineDrawRequest): void {
  const s = request.styleConfig;
  const shadow = layerShadow(s.shadowColor, s.shadowBlur, s.shadowDirection, s.shadowOffset);
  outlinedText(request, s.strokeColor, s.strokeWidth, shadow, s.activeColor);
}

export function drawLinePass(request: LineDrawRequest, pass: LinePass | string): void {
  if (pass === "idle") drawIdlePass(request);
  else if (pass === "base") basePass(request);
  else activePass(request);
}

// The base look at half opacity as one group, so the outline does not show through the fill.
export function drawIdlePass(request: LineDrawRequest): void {
  const { ctx, measured, styleConfig: s, originX, centerY } = request;
  const px = measured.fontPx;
  const sw = scaledStroke(s.idleStrokeWidth, s, px);
  const shadowOn = s.idleShadowBlur > 0 || s.idleShadowOffset > 0;
  const sp = shadowOn ? s.idleShadowBlur + s.idleShadowOffset : 0;
  const u = sw / 2 + IDLE_MARGIN + sp;
  const left = originX - u - measured.leftInkOverflow;
  const width = measured.totalWidth + 2 * u + measured.leftInkOverflow + measured.rightInkOverflow;
  const top = centerY - 2 * px - sp;
  const height = 4 * px + 2 * sp;
  if (!(width > 0) || !(height > 0)) return;
  const m = ctx.getTransform();
  const sx = Math.max(1, Math.hypot(m.a, m.b));
  const sy = Math.max(1, Math.hypot(m.c, m.d));
  const surface = createSurface(width * sx, height * sy);
  const sctx = surface.ctx;
  sctx.scale(sx, sy);
  sctx.translate(-left, -top);
  const inner = { ...request, ctx: sctx };
  outlinedText(inner, s.idleStrokeColor, s.idleStrokeWidth, shadowOn ? idleShadowOf(s) : null, s.fillColor);
  sctx.setTransform(1, 0, 0, 1, 0, 0);
  sctx.globalCompositeOperation = "destination-in";
  sctx.globalAlpha = IDLE_ALPHA;
  sctx.fillStyle = "#000000";
  sctx.fillRect(0, 0, surface.canvas.width, surface.canvas.height);
  ctx.drawImage(surface.canvas, left, top, width, height);
}

export function drawActiveClip(request: LineDrawRequest, clip: SweepClip): void {
  const { ctx } = request;
  if (clip.right <= clip.left) return;
  const w = clip.right - clip.left;
  ctx.save();
  ctx.beginPath();
  ctx.rect(clip.left, clip.top, w, clip.height);
  ctx.clip();
  if (clip.fullyRevealed || clip.featherPx <= 0) {
    activePass(request);
    ctx.restore();
    return;
  }
  const m = ctx.getTransform();
  const s = Math.hypot(m.a, m.b);
  const surface = createSurface(w * s, clip.height * s);
  const sctx = surface.ctx;
  sctx.scale(s, s);
  sctx.translate(-clip.left, -clip.top);
  activePass({ ...request, ctx: sctx });
  // The edge fades from full to nothing exactly at the cut and never starts left of the text.
  const g = Math.max(clip.textOriginX, clip.right - clip.featherPx);
  const ramp = sctx.createLinearGradient(g, 0, clip.right, 0);
  ramp.addColorStop(0, "rgba(0, 0, 0, 1)");
  ramp.addColorStop(1, "rgba(0, 0, 0, 0)");
  sctx.globalCompositeOperation = "destination-in";
  sctx.fillStyle = ramp;
  sctx.fillRect(clip.left, clip.top, w, clip.height);
  ctx.drawImage(surface.canvas, clip.left, clip.top, surface.canvas.width / s, surface.canvas.height / s);
  ctx.restore();
}

function shearAbout(ctx: Ctx2D, centerY: number): void {
  ctx.translate(0, centerY);
  ctx.transform(1, 0, -italicSlope, 1, 0, 0);
  ctx.translate(0, -centerY);
}

// The active clip of a line sung up to x units: hard-edged and widened past ink, outline and shadow once
// the whole line is sung.
function sweepClip(request: LineDrawRequest, style: StyleConfig, x: number): SweepClip {
  const { measured, originX, centerY } = request;
  const px = measured.fontPx;
  const e = activeStrokeHalf(style, px);
  const sp = shadowPadding(style.shadowDirection, style.shadowOffset, style.shadowBlur);
  const full = x >= measured.totalWidth;
  return {
    left: originX - (e + measured.leftInkOverflow + sp.x),
    right: full ? originX + x + (e + measured.rightInkOverflow + sp.x) : originX + x,
    top: centerY - 2 * px - sp.y,
    height: 4 * px + 2 * sp.y,
    textOriginX: originX,
    fullyRevealed: full,
    featherPx: featherPx(request.styleConfig.sweepFeather),
  };
}

// A line not being sung gets the idle pass; one being sung gets the base pass and the active colour up to
// the sweep position that `sweepX` gives (asked only then).
function drawPasses(request: LineDrawRequest, sweepX: () => number): void {
  const { ctx, line, styleConfig: style, centerY } = request;
  ctx.save();
  if (style.italic) shearAbout(ctx, centerY);
  if (!request.isActive || line.startTime === null) {
    drawIdlePass(request);
  } else {
    basePass(request);
    const x = sweepX();
    if (x > 0) drawActiveClip(request, sweepClip(request, style, x));
  }
  ctx.restore();
}

export function drawLyricLine(request: LineDrawRequest): void {
  const { line, measured, styleConfig: style } = request;
  drawPasses(request, () => {
    const segments = buildSweepSegments(line.syllables, measured.syllables, style.highlightMode);
    return sweepPosition(request.time, segments, measured.totalWidth);
  });
}

export interface CompanionArgs {
  ctx: Ctx2D;
  line: LyricsLine;
  styleConfig: StyleConfig;
  primaryMeasured: FittedLine;
  primaryCenterX: number;
  primaryCenterY: number;
  time: number;
  isActive: boolean;
  availableWidth: number;
}

export function drawTranslationCompanion(args: CompanionArgs): void {
  const { ctx, line, styleConfig: style, primaryMeasured } = args;
  if (!line.translation) return;
  const cl = companionLine(line);
  const cs = companionStyle(style);
  const fitted = fitLineCached(ctx, cl, cs, args.availableWidth);
  if (fitted.totalWidth <= 0) return;
  const y =
    args.primaryCenterY + companionOffset(primaryMeasured.fontPx, fitted.fontPx, style.translationPosition);
  const request: LineDrawRequest = {
    ctx,
    line: cl,
    measured: fitted,
    styleConfig: cs,
    originX: args.primaryCenterX - fitted.totalWidth / 2,
    centerY: y,
    time: args.time,
    isActive: args.isActive,
  };
  // Swept in proportion to the primary line, so both reach full width together.
  drawPasses(request, () => {
    const segments = buildSweepSegments(line.syllables, primaryMeasured.syllables, style.highlightMode);
    const p = sweepPosition(args.time, segments, primaryMeasured.totalWidth);
    return primaryMeasured.totalWidth > 0 ? (p / primaryMeasured.totalWidth) * fitted.totalWidth : 0;
  });
}

export function drawScheduledLine(
  ctx: Ctx2D,
  line: LyricsLine,
  style: StyleConfig,
  slot: LineSlot,
  t: number,
  offsetX: number,
  offsetY: number,
  H: number,
): void {
  const { line: drawn, showCompanion } = resolveBilingual(line, style);
  const a = resolveAlignment(style.alignment, slot.row, style.layoutMode);
  const W = availableWidthFor(a);
  const fitted = fitLineCached(ctx, drawn, style, W);
  const left = lineLeftEdge(a, fitted.totalWidth);
  const y = slot.topRatio * H + offsetY + slot.dyPx;
  ctx.save();
  ctx.globalAlpha = slot.alpha;
  drawLyricLine({
    ctx,
    line: drawn,
    measured: fitted,
    styleConfig: style,
    originX: left + offsetX,
    centerY: y,
    time: t,
    isActive: slot.isActive,
  });
  if (showCompanion) {
    drawTranslationCompanion({
      ctx,
      line,
      styleConfig: style,
      primaryMeasured: fitted,
      primaryCenterX: left + offsetX + fitted.totalWidth / 2,
      primaryCenterY: y,
      time: t,
      isActive: slot.isActive,
      availableWidth: W,
    });
  }
  ctx.restore();
}
