// The sprite planner: turns a project into sprites drawn once by the renderer's own passes, plus per-frame
// channels computed from the renderer's own scheduler. Per-frame work is arithmetic into typed arrays.
import type { LyricsLine, SongMeta } from "../../editor/lyrics/types";
import { countdownBox, countdownPosition, countdownState, drawCountdown } from "../../render/countdown";
import { drawIntroCard, introAlpha, introCardBox, introWindow, layoutIntroCard } from "../../render/intro";
import {
  availableWidthFor,
  buildSweepSegments,
  type Ctx2D,
  companionLine,
  companionOffset,
  fitLineCached,
  lineLeftEdge,
  OFFSCREEN_UNAVAILABLE,
  resolveAlignment,
  resolveBilingual,
  sweepPosition,
} from "../../render/layout";
import {
  capStrokeWidth,
  companionStyle,
  drawLinePass,
  italicSlope,
  type LinePass,
  shadowPadding,
} from "../../render/linePasses";
import { designWidth, rowOffsets, rowOfLine, scheduleVisibleLines } from "../../render/scheduler";
import { featherPx, type StyleConfig } from "../../render/styleConfig";
import { waitForLyricFonts } from "../fontsReady";
import {
  type CompanionGeometry,
  emptyChannels,
  type PlannedSprite,
  SPRITE_IDLE,
  SPRITE_SWEPT,
  type SpriteChannels,
  type SpriteGeometry,
  type SpritePlan,
} from "./types";

/** A line's half height in font sizes. */
const HALF_HEIGHT_EM = 2;
const FIXED_PAD = 4;
const ITALIC_SKEW = -italicSlope;
// Sprites whose bitmaps are encoded at the same time: the encoder works beside the drawing.
const RECORDS_IN_FLIGHT = 4;

/** Runs the tasks with at most `limit` at a time; the answers keep the tasks' order. */
async function inOrder<T>(tasks: (() => Promise<T>)[], limit: number): Promise<T[]> {
  const out: T[] = new Array(tasks.length);
  let next = 0;
  const worker = async () => {
    while (next < tasks.length) {
      const i = next++;
      out[i] = await tasks[i]();
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, tasks.length) }, worker));
  return out;
}

export interface SpritePlanInput {
  lines: readonly LyricsLine[];
  style: StyleConfig;
  duration: number;
  fps: number;
  width: number;
  height: number;
  songMeta?: SongMeta | null;
}

export interface Canvas2D {
  canvas: OffscreenCanvas | HTMLCanvasElement;
  ctx: Ctx2D;
}

/**
 * A drawing surface of the export roads: an offscreen canvas, or a document canvas where there is none.
 * Neither, or no 2D context: throws `unavailable`.
 */
export function makeCanvas(
  width: number,
  height: number,
  settings: CanvasRenderingContext2DSettings = {},
  unavailable = OFFSCREEN_UNAVAILABLE,
): Canvas2D {
  let canvas: OffscreenCanvas | HTMLCanvasElement | null = null;
  if (typeof OffscreenCanvas !== "undefined") canvas = new OffscreenCanvas(width, height);
  else if (typeof document !== "undefined") {
    canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
  }
  const ctx = canvas ? (canvas.getContext("2d", settings) as Ctx2D | null) : null;
  if (!canvas || !ctx) throw new Error(unavailable);
  return { canvas, ctx };
}

export async function encodeCanvasPng(canvas: OffscreenCanvas | HTMLCanvasElement): Promise<Uint8Array> {
  let blob: Blob | null;
  if ("convertToBlob" in canvas) blob = await canvas.convertToBlob({ type: "image/png" });
  else blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error("PNG encoding failed");
  return new Uint8Array(await blob.arrayBuffer());
}

function measureCtx(): Ctx2D {
  return makeCanvas(1, 1).ctx;
}

/** The stroke width the passes draw at a fitted size, capped as they cap it. */
function cappedHalf(width: number, style: StyleConfig, fontPx: number): number {
  const scale = style.fontSize > 0 ? fontPx / style.fontSize : 0;
  return capStrokeWidth(width * scale, fontPx) / 2;
}

function boxOf(
  measured: SpriteGeometry["measured"],
  originX: number,
  pad: number,
  verticalPad: number,
): Pick<SpriteGeometry, "boxLeft" | "boxWidth" | "boxHeight"> {
  return {
    boxLeft: originX - pad,
    boxWidth: measured.totalWidth + 2 * pad,
    boxHeight: measured.fontPx * 2 * HALF_HEIGHT_EM + 2 * verticalPad,
  };
}

function italicRoom(style: StyleConfig, fontPx: number): number {
  return style.italic ? fontPx * HALF_HEIGHT_EM * italicSlope : 0;
}

export function lyricSpriteGeometry(
  ctx: Ctx2D,
  line: LyricsLine,
  row: number,
  style: StyleConfig,
  offsetX: number,
): SpriteGeometry | null {
  const alignment = resolveAlignment(style.alignment, row, style.layoutMode);
  const measured = fitLineCached(ctx, line, style, availableWidthFor(alignment));
  if (!(measured.totalWidth > 0)) return null;
  const originX = lineLeftEdge(alignment, measured.totalWidth) + offsetX;
  const px = measured.fontPx;
  const half = Math.max(
    cappedHalf(style.strokeWidth, style, px),
    cappedHalf(style.idleStrokeWidth, style, px),
  );
  const active = shadowPadding(style.shadowDirection, style.shadowOffset, style.shadowBlur);
  const idle = shadowPadding(style.idleShadowDirection, style.idleShadowOffset, style.idleShadowBlur);
  const sx = Math.max(active.x, idle.x);
  const verticalPad = Math.ceil(Math.max(active.y, idle.y));
  const ink = Math.max(measured.leftInkOverflow, measured.rightInkOverflow);
  const pad = Math.ceil(half + sx + FIXED_PAD + italicRoom(style, px) + ink);
  return {
    measured,
    originX,
    ...boxOf(measured, originX, pad, verticalPad),
    verticalPad,
    pad,
    segments: buildSweepSegments(line.syllables, measured.syllables, style.highlightMode),
  };
}

export function translationSpriteGeometry(
  ctx: Ctx2D,
  line: LyricsLine,
  main: SpriteGeometry,
  row: number,
  style: StyleConfig,
): CompanionGeometry | null {
  if (!line.translation) return null;
  const cs = companionStyle(style);
  const cl = companionLine(line);
  const alignment = resolveAlignment(style.alignment, row, style.layoutMode);
  const measured = fitLineCached(ctx, cl, cs, availableWidthFor(alignment));
  if (!(measured.totalWidth > 0)) return null;
  const originX = main.originX + main.measured.totalWidth / 2 - measured.totalWidth / 2;
  const px = measured.fontPx;
  const half = Math.max(cappedHalf(cs.strokeWidth, cs, px), cappedHalf(cs.idleStrokeWidth, cs, px));
  const shadow = shadowPadding(cs.shadowDirection, cs.shadowOffset, cs.shadowBlur);
  const ink = Math.max(measured.leftInkOverflow, measured.rightInkOverflow);
  const pad = Math.ceil(half + shadow.x + FIXED_PAD + italicRoom(cs, px) + ink);
  const verticalPad = Math.ceil(shadow.y);
  return {
    line: cl,
    styleConfig: cs,
    centerOffsetPx: companionOffset(main.measured.fontPx, px, style.translationPosition),
    geo: { measured, originX, ...boxOf(measured, originX, pad, verticalPad), verticalPad, pad, segments: [] },
  };
}

export async function renderSpritePng(
  line: LyricsLine,
  style: StyleConfig,
  geo: SpriteGeometry,
  k: number,
  pass: LinePass,
): Promise<Uint8Array> {
  const { canvas, ctx } = makeCanvas(Math.ceil(geo.boxWidth * k), Math.ceil(geo.boxHeight * k));
  ctx.scale(k, k);
  ctx.translate(-geo.boxLeft, 0);
  const cy = geo.measured.fontPx * HALF_HEIGHT_EM + geo.verticalPad;
  if (style.italic) {
    ctx.translate(0, cy);
    ctx.transform(1, 0, -italicSlope, 1, 0, 0);
    ctx.translate(0, -cy);
  }
  drawLinePass(
    {
      ctx,
      line,
      measured: geo.measured,
      styleConfig: style,
      originX: geo.originX,
      centerY: cy,
      time: 0,
      isActive: true,
    },
    pass,
  );
  return encodeCanvasPng(canvas);
}

function usedStates(state: Uint8Array): { idle: boolean; swept: boolean } {
  let idle = false;
  let swept = false;
  for (let f = 0; f < state.length && !(idle && swept); f++) {
    if (state[f] === SPRITE_IDLE) idle = true;
    else if (state[f] === SPRITE_SWEPT) swept = true;
  }
  return { idle, swept };
}

export async function makeSpriteRecord(
  geo: SpriteGeometry,
  line: LyricsLine,
  style: StyleConfig,
  k: number,
  channels: SpriteChannels,
): Promise<PlannedSprite | null> {
  const used = usedStates(channels.state);
  if (!used.idle && !used.swept) return null;
  // Each pass is drawn at once; the encodings then run side by side.
  const [idlePng, basePng, activePng] = await Promise.all([
    used.idle ? renderSpritePng(line, style, geo, k, "idle") : null,
    used.swept ? renderSpritePng(line, style, geo, k, "base") : null,
    used.swept ? renderSpritePng(line, style, geo, k, "active") : null,
  ]);
  return {
    x: Math.round(geo.boxLeft * k),
    bmpWidth: Math.ceil(geo.boxWidth * k),
    bmpHeight: Math.ceil(geo.boxHeight * k),
    padPx: Math.round(geo.pad * k),
    sweepFeatherPx: featherPx(style.sweepFeather) * k,
    italicSkew: style.italic ? ITALIC_SKEW : 0,
    idlePng,
    basePng,
    activePng,
    channels,
  };
}

function fixedSprite(
  x: number,
  w: number,
  h: number,
  png: Uint8Array,
  channels: SpriteChannels,
): PlannedSprite {
  return {
    x,
    bmpWidth: w,
    bmpHeight: h,
    padPx: 0,
    sweepFeatherPx: 0,
    italicSkew: 0,
    idlePng: png,
    basePng: null,
    activePng: null,
    channels,
  };
}

export async function buildCountdownSprites(
  lines: readonly LyricsLine[],
  style: StyleConfig,
  frames: number,
  fps: number,
  k: number,
  H: number,
): Promise<PlannedSprite[]> {
  if (style.countdownStyle === "none" || !(style.countdownDuration > 0)) return [];
  const groups = new Map<string, { lineIdx: number; secondsLeft: number; frames: number[] }>();
  for (let f = 0; f < frames; f++) {
    const state = countdownState(lines, style, f / fps);
    if (state.secondsLeft <= 0) continue;
    const key = `${state.lineIdx}:${state.secondsLeft}`;
    let group = groups.get(key);
    if (!group) {
      group = { lineIdx: state.lineIdx, secondsLeft: state.secondsLeft, frames: [] };
      groups.set(key, group);
    }
    group.frames.push(f);
  }
  const sprites: PlannedSprite[] = [];
  for (const group of groups.values()) {
    const state = { lineIdx: group.lineIdx, secondsLeft: group.secondsLeft };
    const first = group.frames[0];
    const p = countdownPosition(lines, style, first / fps, state, H);
    const box = countdownBox(style, group.secondsLeft, p);
    const w = Math.ceil(box.width * k);
    const h = Math.ceil(box.height * k);
    const { canvas, ctx } = makeCanvas(w, h);
    ctx.scale(k, k);
    drawCountdown(ctx, style, group.secondsLeft, p.x - box.left, box.height / 2);
    const png = await encodeCanvasPng(canvas);
    const channels = emptyChannels(frames);
    for (const f of group.frames) {
      const centerY = f === first ? p.centerY : countdownPosition(lines, style, f / fps, state, H).centerY;
      channels.state[f] = SPRITE_IDLE;
      channels.alpha[f] = 255;
      channels.y[f] = (centerY - box.height / 2) * k;
    }
    sprites.push(fixedSprite(Math.round(box.left * k), w, h, png, channels));
  }
  return sprites;
}

export async function buildIntroSprite(
  songMeta: SongMeta | null | undefined,
  lines: readonly LyricsLine[],
  style: StyleConfig,
  frames: number,
  fps: number,
  k: number,
  H: number,
): Promise<PlannedSprite | null> {
  const window = introWindow(lines, style);
  if (!window || frames <= 0 || !songMeta) return null;
  const layout = layoutIntroCard(songMeta, style, H);
  if (!layout) return null;
  const box = introCardBox(layout);
  const w = Math.ceil(box.width * k);
  const h = Math.ceil(box.height * k);
  const { canvas, ctx } = makeCanvas(w, h);
  ctx.scale(k, k);
  drawIntroCard(ctx, layout, style, designWidth / 2 - box.left, -box.top, 1);
  const png = await encodeCanvasPng(canvas);
  const channels = emptyChannels(frames);
  channels.y.fill(box.top * k);
  const last = Math.min(frames, Math.ceil(window.end * fps));
  for (let f = 0; f < last; f++) {
    const a = introAlpha(window, f / fps);
    if (a > 0) {
      channels.state[f] = SPRITE_IDLE;
      channels.alpha[f] = Math.round(a * 255);
    }
  }
  return fixedSprite(Math.round(box.left * k), w, h, png, channels);
}

interface LinePlan {
  drawn: LyricsLine;
  geo: SpriteGeometry;
  channels: SpriteChannels;
  companion: { geo: CompanionGeometry; channels: SpriteChannels } | null;
}

export async function buildSpritePlan(input: SpritePlanInput): Promise<SpritePlan> {
  const { lines, style, duration, fps, width, height, songMeta } = input;
  await waitForLyricFonts(style.fontFamily);
  const H = (designWidth * height) / width;
  const k = width / designWidth;
  const frames = Math.max(0, Math.ceil(duration * fps));
  const ctx = measureCtx();

  const plans: (LinePlan | null)[] = lines.map((line, i) => {
    const { line: drawn, showCompanion } = resolveBilingual(line, style);
    const row = rowOfLine(lines, i);
    const geo = lyricSpriteGeometry(ctx, drawn, row, style, rowOffsets(style, row).x * designWidth);
    if (!geo) return null;
    const companion = showCompanion ? translationSpriteGeometry(ctx, line, geo, row, style) : null;
    return {
      drawn,
      geo,
      channels: emptyChannels(frames),
      companion: companion ? { geo: companion, channels: emptyChannels(frames) } : null,
    };
  });

  for (let f = 0; f < frames; f++) {
    const t = f / fps;
    for (const slot of scheduleVisibleLines(lines, style, t)) {
      const plan = plans[slot.lineIdx];
      if (!plan) continue;
      const { geo, channels } = plan;
      const total = geo.measured.totalWidth;
      const active = slot.isActive && lines[slot.lineIdx].startTime !== null;
      const fill = active ? sweepPosition(t, geo.segments, total) : 0;
      const state = active ? SPRITE_SWEPT : SPRITE_IDLE;
      const centre = slot.topRatio * H + slot.offsetYRatio * H + slot.dyPx;
      const complete = fill >= total;
      const alpha = Math.round(Math.min(1, Math.max(0, slot.alpha)) * 255);
      channels.state[f] = state;
      channels.y[f] = (centre - geo.measured.fontPx * HALF_HEIGHT_EM - geo.verticalPad) * k;
      channels.fillX[f] = (complete ? fill + geo.pad : fill) * k;
      channels.alpha[f] = alpha;
      if (plan.companion) {
        const c = plan.companion.geo;
        const cc = plan.companion.channels;
        const q = (total > 0 ? fill / total : 0) * c.geo.measured.totalWidth;
        cc.state[f] = state;
        cc.y[f] =
          (centre + c.centerOffsetPx - c.geo.measured.fontPx * HALF_HEIGHT_EM - c.geo.verticalPad) * k;
        cc.fillX[f] = (complete ? q + c.geo.pad : q) * k;
        cc.alpha[f] = alpha;
      }
    }
  }

  const records: (() => Promise<PlannedSprite | null>)[] = [];
  for (const plan of plans) {
    if (!plan) continue;
    records.push(() => makeSpriteRecord(plan.geo, plan.drawn, style, k, plan.channels));
    const companion = plan.companion;
    if (companion) {
      const c = companion.geo;
      records.push(() => makeSpriteRecord(c.geo, c.line, c.styleConfig, k, companion.channels));
    }
  }
  const sprites = (await inOrder(records, RECORDS_IN_FLIGHT)).filter((s): s is PlannedSprite => s !== null);
  sprites.push(...(await buildCountdownSprites(lines, style, frames, fps, k, H)));
  const intro = await buildIntroSprite(songMeta, lines, style, frames, fps, k, H);
  if (intro) sprites.push(intro);
  return { width, height, fps, totalFrames: frames, sprites };
}
