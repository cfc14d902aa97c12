// A stand-in for the browser's offscreen canvas under jsdom: glyphs are 10 units wide at 42px (as in the
// renderer's fixtures), drawing calls are counted, and the "PNG" names the canvas size and what was drawn.
import { afterAll, beforeAll } from "vitest";

export interface FakeCanvasLog {
  canvases: number;
  encoded: string[];
}

export const canvasLog: FakeCanvasLog = { canvases: 0, encoded: [] };

function fakeContext(canvas: FakeOffscreenCanvas): unknown {
  const state: Record<string, unknown> = { font: "10px sans-serif" };
  const target = {
    canvas,
    measureText(text: string) {
      const px = Number(/([\d.]+)px/.exec(String(state.font))?.[1] ?? 10);
      const width = (text.length * 10 * px) / 42;
      return {
        width,
        actualBoundingBoxLeft: 0,
        actualBoundingBoxRight: width,
        fontBoundingBoxAscent: 0.8 * px,
        fontBoundingBoxDescent: 0.2 * px,
      };
    },
    getTransform: () => ({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 }),
    createLinearGradient: () => ({ addColorStop() {} }),
    getImageData: (_x: number, _y: number, w: number, h: number) => ({
      data: new Uint8ClampedArray(w * h * 4),
    }),
    fillText(text: string) {
      canvas.drawn.push(text);
    },
    strokeText(text: string) {
      canvas.drawn.push(text);
    },
  };
  return new Proxy(target, {
    get(t, key: string) {
      if (key in t) return (t as Record<string, unknown>)[key];
      if (key in state) return state[key];
      return () => {};
    },
    set(_t, key: string, value) {
      state[key] = value;
      return true;
    },
  });
}

export class FakeOffscreenCanvas {
  width: number;
  height: number;
  drawn: string[] = [];
  constructor(width: number, height: number) {
    this.width = width;
    this.height = height;
    canvasLog.canvases++;
  }
  getContext() {
    return fakeContext(this);
  }
  async convertToBlob() {
    const name = `${this.width}x${this.height}:${this.drawn.length > 0 ? "ink" : "empty"}`;
    canvasLog.encoded.push(name);
    const bytes = new TextEncoder().encode(name);
    return { arrayBuffer: async () => bytes.buffer };
  }
}

export function installFakeCanvas(): void {
  const g = globalThis as { OffscreenCanvas?: unknown };
  const saved = g.OffscreenCanvas;
  beforeAll(() => {
    g.OffscreenCanvas = FakeOffscreenCanvas;
  });
  afterAll(() => {
    g.OffscreenCanvas = saved;
  });
}
