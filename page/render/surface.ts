// Offscreen drawing surfaces for group opacity and the feathered cut.
import { type Ctx2D, OFFSCREEN_UNAVAILABLE } from "./layout";

export interface Surface {
  canvas: OffscreenCanvas | HTMLCanvasElement;
  ctx: Ctx2D;
}

// A surface that cannot give a 2D context is an error: drawing on without it would silently leave lines
// out of an exported video.
export function createSurface(widthPx: number, heightPx: number): Surface {
  const w = Math.max(1, Math.ceil(widthPx));
  const h = Math.max(1, Math.ceil(heightPx));
  let canvas: OffscreenCanvas | HTMLCanvasElement | null = null;
  if (typeof OffscreenCanvas !== "undefined") {
    canvas = new OffscreenCanvas(w, h);
  } else if (typeof document !== "undefined") {
    canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
  }
  const ctx = canvas ? (canvas.getContext("2d") as Ctx2D | null) : null;
  if (!canvas || !ctx) throw new Error(OFFSCREEN_UNAVAILABLE);
  return { canvas, ctx };
}
