// One whole karaoke frame in design units: background, lines, countdown and intro card.
import type { LyricsLine, SongMeta } from "../editor/lyrics/types";
import { drawCountdownAt } from "./countdown";
import { drawIntroAt } from "./intro";
import type { Ctx2D } from "./layout";
import { drawScheduledLine } from "./linePasses";
import { scheduleVisibleLines } from "./scheduler";
import type { StyleConfig } from "./styleConfig";

export interface BackgroundAssets {
  bgImage?: CanvasImageSource | null;
  bgVideo?: HTMLVideoElement | null;
  bgFrame?: (CanvasImageSource & { width: number; height: number }) | VideoFrame | null;
}

const GRID_PITCH = 64;
const GRID_FILL = "#090909";
const GRID_LINE = "rgba(175, 80, 255, 0.02)";

function sourceSize(source: CanvasImageSource): { w: number; h: number } {
  if (typeof HTMLVideoElement !== "undefined" && source instanceof HTMLVideoElement) {
    return { w: source.videoWidth, h: source.videoHeight };
  }
  if (typeof VideoFrame !== "undefined" && source instanceof VideoFrame) {
    return { w: source.displayWidth, h: source.displayHeight };
  }
  if (typeof HTMLImageElement !== "undefined" && source instanceof HTMLImageElement) {
    return { w: source.naturalWidth, h: source.naturalHeight };
  }
  const sized = source as { width?: number | SVGAnimatedLength; height?: number | SVGAnimatedLength };
  const num = (v: unknown) => (typeof v === "number" ? v : 0);
  return { w: num(sized.width), h: num(sized.height) };
}

// Scales the source to cover the area, centred, cropping what overflows.
export function coverFit(ctx: Ctx2D, source: CanvasImageSource, W: number, H: number): void {
  const { w, h } = sourceSize(source);
  if (!(w > 0) || !(h > 0)) return;
  const scale = Math.max(W / w, H / h);
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, W, H);
  ctx.clip();
  ctx.drawImage(source, (W - w * scale) / 2, (H - h * scale) / 2, w * scale, h * scale);
  ctx.restore();
}

export function applyBrightness(ctx: Ctx2D, style: StyleConfig, W: number, H: number): void {
  if (!(style.bgBrightness < 100)) return;
  ctx.save();
  ctx.fillStyle = `rgba(0, 0, 0, ${1 - style.bgBrightness / 100})`;
  ctx.fillRect(0, 0, W, H);
  ctx.restore();
}

function drawGrid(ctx: Ctx2D, W: number, H: number): void {
  ctx.save();
  ctx.fillStyle = GRID_FILL;
  ctx.fillRect(0, 0, W, H);
  ctx.beginPath();
  for (let x = GRID_PITCH; x < W; x += GRID_PITCH) {
    ctx.moveTo(x, 0);
    ctx.lineTo(x, H);
  }
  for (let y = GRID_PITCH; y < H; y += GRID_PITCH) {
    ctx.moveTo(0, y);
    ctx.lineTo(W, y);
  }
  ctx.lineWidth = 1;
  ctx.strokeStyle = GRID_LINE;
  ctx.stroke();
  ctx.restore();
}

export function drawBackground(
  ctx: Ctx2D,
  style: StyleConfig,
  assets: BackgroundAssets,
  W = 1280,
  H = 720,
): void {
  ctx.save();
  if (style.bgType === "color") {
    ctx.fillStyle = style.bgColor;
    ctx.fillRect(0, 0, W, H);
  } else if (style.bgType === "image" && assets.bgImage) {
    coverFit(ctx, assets.bgImage, W, H);
    applyBrightness(ctx, style, W, H);
  } else if (style.bgType === "video" && (assets.bgFrame || assets.bgVideo)) {
    ctx.fillStyle = "#000000";
    ctx.fillRect(0, 0, W, H);
    coverFit(ctx, (assets.bgFrame ?? assets.bgVideo) as CanvasImageSource, W, H);
    applyBrightness(ctx, style, W, H);
  } else {
    // "visuals", or an image or video background whose asset did not load.
    drawGrid(ctx, W, H);
    applyBrightness(ctx, style, W, H);
  }
  ctx.restore();
}

export function renderFrame(
  ctx: Ctx2D,
  lines: readonly LyricsLine[],
  style: StyleConfig,
  t: number,
  assets: BackgroundAssets,
  H = 720,
  songMeta?: SongMeta,
): void {
  drawBackground(ctx, style, assets, 1280, H);
  if (lines.length > 0) {
    for (const slot of scheduleVisibleLines(lines, style, t)) {
      if (slot.alpha <= 0) continue;
      drawScheduledLine(
        ctx,
        lines[slot.lineIdx],
        style,
        slot,
        t,
        slot.offsetXRatio * 1280,
        slot.offsetYRatio * H,
        H,
      );
    }
  }
  drawCountdownAt(ctx, lines, style, t, H);
  if (songMeta) drawIntroAt(ctx, songMeta, lines, style, t, H);
}
