// The host's compositing rule written out again for the browser: integer blend, rows rounded half away
// from zero, the sweep cut with its feather and italic shift in single precision. A PNG decoder that keeps
// the stored straight alpha (as the host's decoder does) feeds it.

const f32 = Math.fround;
const roundAway = (v: number) => (Number.isNaN(v) ? 0 : Math.sign(v) * Math.round(Math.abs(v)));

export interface Bitmap {
  width: number;
  height: number;
  pixels: Uint8Array;
}

export interface HostSprite {
  x: number;
  padPx: number;
  sweepFeatherPx: number;
  italicSkew: number;
  idle: Bitmap | null;
  base: Bitmap | null;
  active: Bitmap | null;
  state: Uint8Array;
  y: Float32Array;
  fillX: Float32Array;
  alpha: Uint8Array;
}

function blend(frame: Uint8Array, at: number, src: Uint8Array, s: number, weight: number): void {
  const a = Math.floor((src[s + 3] * weight) / 255);
  if (a === 0) return;
  const da = frame[at + 3];
  if (a === 255 || da === 0) {
    frame[at] = src[s];
    frame[at + 1] = src[s + 1];
    frame[at + 2] = src[s + 2];
    frame[at + 3] = a;
    return;
  }
  const u = Math.floor(((255 - a) * da) / 255);
  const o = a + u;
  for (let c = 0; c < 3; c++) frame[at + c] = Math.floor((src[s + c] * a + frame[at + c] * u) / o);
  frame[at + 3] = o;
}

function blit(frame: Uint8Array, W: number, H: number, bmp: Bitmap, x: number, y: number, weight: number) {
  const R = roundAway(y);
  for (let i = 0; i < bmp.height; i++) {
    const row = R + i;
    if (row < 0 || row >= H) continue;
    for (let k = 0; k < bmp.width; k++) {
      const col = x + k;
      if (col < 0 || col >= W) continue;
      blend(frame, (row * W + col) * 4, bmp.pixels, (i * bmp.width + k) * 4, weight);
    }
  }
}

function sweep(frame: Uint8Array, W: number, H: number, sp: HostSprite, f: number, a: number): void {
  const bmp = sp.active;
  const c = roundAway(sp.fillX[f]);
  if (c <= 0 || !bmp) return;
  const w = bmp.width;
  const h = bmp.height;
  const cut = sp.padPx + c;
  const F = cut < w ? f32(sp.sweepFeatherPx) : 0;
  const half = f32(h * 0.5);
  const R = roundAway(sp.y[f]);
  const put = (i: number, k: number, weight: number) => {
    const col = sp.x + k;
    if (col < 0 || col >= W) return;
    blend(frame, ((R + i) * W + col) * 4, bmp.pixels, (i * w + k) * 4, weight);
  };
  for (let i = 0; i < h; i++) {
    if (R + i < 0 || R + i >= H) continue;
    const s = roundAway(f32(f32(i - half) * f32(sp.italicSkew)));
    const end = Math.min(w, Math.max(0, cut + s));
    const lo = Math.max(0, sp.padPx + s);
    const K = f32(Math.max(end - F, lo));
    const m = Math.floor(K);
    for (let k = 0; k < Math.min(end, m); k++) put(i, k, a);
    const fw = f32(end - K);
    if (fw > 0) {
      for (let k = Math.max(m, 0); k < end; k++) {
        const ramp = f32(Math.min(1, Math.max(0, f32(f32(end - k - 0.5) / fw))));
        put(i, k, roundAway(f32(ramp * a)));
      }
    }
  }
}

export function compositeFrame(W: number, H: number, sprites: HostSprite[], f: number): Uint8Array {
  const frame = new Uint8Array(W * H * 4);
  for (const sp of sprites) {
    const a = sp.alpha[f];
    if (a === 0) continue;
    const st = sp.state[f];
    if (st === 1 && sp.idle) blit(frame, W, H, sp.idle, sp.x, sp.y[f], a);
    if (st === 2) {
      if (sp.base) blit(frame, W, H, sp.base, sp.x, sp.y[f], a);
      sweep(frame, W, H, sp, f, a);
    }
  }
  return frame;
}

/** 8-bit RGBA, non-interlaced PNG, decoded as stored. */
export async function decodePng(bytes: Uint8Array): Promise<Bitmap> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8;
  let width = 0;
  let height = 0;
  const idat: Uint8Array[] = [];
  while (at < bytes.length) {
    const len = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    const data = bytes.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      if (data[8] !== 8 || data[9] !== 6 || data[12] !== 0) throw new Error("not an RGBA8 PNG");
    } else if (type === "IDAT") idat.push(data);
    at += 12 + len;
  }
  const stream = new Blob(idat as BlobPart[]).stream().pipeThrough(new DecompressionStream("deflate"));
  const raw = new Uint8Array(await new Response(stream).arrayBuffer());
  const stride = width * 4;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : new Uint8Array(stride);
    for (let i = 0; i < stride; i++) {
      const left = i >= 4 ? out[i - 4] : 0;
      const upLeft = i >= 4 ? up[i - 4] : 0;
      let v = line[i];
      if (filter === 1) v += left;
      else if (filter === 2) v += up[i];
      else if (filter === 3) v += (left + up[i]) >> 1;
      else if (filter === 4) {
        const p = left + up[i] - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up[i]);
        const pc = Math.abs(p - upLeft);
        v += pa <= pb && pa <= pc ? left : pb <= pc ? up[i] : upLeft;
      }
      out[i] = v & 255;
    }
  }
  return { width, height, pixels };
}
