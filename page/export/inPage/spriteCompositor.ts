// The page compositor: draws a frame of the sprite plan over what the canvas already holds, following
// the host's compositing rule with the canvas's own blending.
import { featherRamp } from "../../render/styleConfig";
import { type PlannedSprite, SPRITE_IDLE, SPRITE_SWEPT, type SpritePlan } from "../sprites/types";

/** What the compositor draws into: the part of a 2D context it uses. */
export type CompositorContext = Pick<
  CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D,
  "save" | "restore" | "drawImage" | "globalAlpha"
>;

/** A decoded bitmap: anything the context can draw with a known size. */
export type SpriteBitmap = CanvasImageSource & { width: number; height: number };

export interface DecodedSprite {
  sprite: PlannedSprite;
  idle: SpriteBitmap | null;
  base: SpriteBitmap | null;
  active: SpriteBitmap | null;
}

export interface SpriteCompositor {
  drawFrame(ctx: CompositorContext, frame: number): void;
  dispose(): void;
}

/**
 * Copies the columns of `rows` rows (from `sourceRow`) of the active bitmap up to the cut end `e`, the last
 * `feather` columns before it fading out column by column, never starting the fade left of `p`.
 */
export function drawActiveColumns(
  ctx: CompositorContext,
  bitmap: SpriteBitmap,
  e: number,
  p: number,
  feather: number,
  x: number,
  y: number,
  sourceRow: number,
  rows: number,
): void {
  if (e <= 0) return;
  const width = bitmap.width;
  if (e >= width || feather <= 0) {
    const w = Math.min(e, width);
    ctx.drawImage(bitmap, 0, sourceRow, w, rows, x, y, w, rows);
    return;
  }
  const K = Math.max(p, e - feather);
  const g = ctx.globalAlpha;
  // Never past the cut, even when the fade would start right of it.
  const k0 = Math.min(Math.max(0, Math.floor(K)), e);
  if (k0 > 0) ctx.drawImage(bitmap, 0, sourceRow, k0, rows, x, y, k0, rows);
  for (let j = k0; j < e; j++) {
    const weight = featherRamp(j + 0.5, e, e - K);
    ctx.globalAlpha = Math.round(g * 255 * weight) / 255;
    ctx.drawImage(bitmap, j, sourceRow, 1, rows, x + j, y, 1, rows);
  }
  ctx.globalAlpha = g;
}

function drawSweep(ctx: CompositorContext, s: DecodedSprite, frame: number, y: number): void {
  const { sprite, active } = s;
  const c = Math.round(sprite.channels.fillX[frame]);
  if (c < 1 || !active) return;
  const w = sprite.bmpWidth;
  const feather = sprite.padPx + c >= w ? 0 : sprite.sweepFeatherPx;
  const clampCut = (v: number) => Math.min(w, Math.max(0, v));
  if (sprite.italicSkew === 0) {
    drawActiveColumns(
      ctx,
      active,
      clampCut(sprite.padPx + c),
      sprite.padPx,
      feather,
      sprite.x,
      y,
      0,
      active.height,
    );
    return;
  }
  const half = sprite.bmpHeight / 2;
  for (let r = 0; r < active.height; r++) {
    const shift = Math.round(sprite.italicSkew * (r - half));
    drawActiveColumns(
      ctx,
      active,
      clampCut(sprite.padPx + c + shift),
      sprite.padPx + shift,
      feather,
      sprite.x,
      y + r,
      r,
      1,
    );
  }
}

/** Draws frame `frame` of the decoded sprites, in plan order. */
export function drawSprites(ctx: CompositorContext, sprites: readonly DecodedSprite[], frame: number): void {
  for (const s of sprites) {
    const { channels, x } = s.sprite;
    const alpha = channels.alpha[frame];
    if (alpha === 0) continue;
    const state = channels.state[frame];
    const y = channels.y[frame];
    ctx.save();
    ctx.globalAlpha = alpha / 255;
    if (state === SPRITE_IDLE && s.idle) {
      ctx.drawImage(s.idle, x, y);
    } else if (state === SPRITE_SWEPT) {
      if (s.base) ctx.drawImage(s.base, x, y);
      drawSweep(ctx, s, frame, y);
    }
    ctx.restore();
  }
}

async function decodePng(png: Uint8Array | null): Promise<ImageBitmap | null> {
  if (!png || png.length === 0) return null;
  return createImageBitmap(new Blob([png as Uint8Array<ArrayBuffer>], { type: "image/png" }));
}

export async function createSpriteCompositor(plan: SpritePlan): Promise<SpriteCompositor> {
  const bitmaps: ImageBitmap[] = [];
  const decode = async (png: Uint8Array | null) => {
    const bitmap = await decodePng(png);
    if (bitmap) bitmaps.push(bitmap);
    return bitmap;
  };
  try {
    const decoded = await Promise.all(
      plan.sprites.map(async (sprite): Promise<DecodedSprite> => {
        const [idle, base, active] = await Promise.all([
          decode(sprite.idlePng),
          decode(sprite.basePng),
          decode(sprite.activePng),
        ]);
        return { sprite, idle, base, active };
      }),
    );
    return {
      drawFrame: (ctx, frame) => drawSprites(ctx, decoded, frame),
      dispose() {
        for (const bitmap of bitmaps) bitmap.close();
      },
    };
  } catch (error) {
    for (const bitmap of bitmaps) bitmap.close();
    throw error;
  }
}
