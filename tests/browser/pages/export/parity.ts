// The sprite road beside the renderer: a plan composited with the host's rule and laid over the background,
// against renderFrame at the same time, compared over the lyric boxes.
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import { buildSpritePlan } from "../../../../page/export/sprites/buildSpritePlan";
import { renderFrame } from "../../../../page/render/frame";
import { defaultStyleConfig, type StyleConfig } from "../../../../page/render/styleConfig";
import { compositeFrame, decodePng, type HostSprite } from "./hostCompositor";

const FAMILY = "Parity Mono";

let id = 0;
function wordLine(words: [string, number, number][], verse = false, translation?: string): LyricsLine {
  const syllables = words.map(([text, s, e]) => ({ id: `s${id++}`, text, startTime: s, endTime: e }));
  return {
    id: `l${id++}`,
    text: words.map((w) => w[0]).join(" "),
    syllables,
    startTime: words[0][1],
    endTime: words[words.length - 1][2],
    isVerseStart: verse,
    ...(translation ? { translation } : {}),
  };
}

export interface Scenario {
  style: Partial<StyleConfig>;
  time: number;
  bilingual?: boolean;
  /** Draws the reference this much later: a control that the measure must reject. */
  renderShift?: number;
}

export interface ParityResult {
  sprites: number;
  pixels: number;
  meanAbs: number;
  over16: number;
  over64: number;
  maxAbs: number;
  /** Pixels no reference pixel within one pixel's reach matches to 48 in every channel. */
  unmatched: number;
}

async function run({ style: patch, time, bilingual, renderShift = 0 }: Scenario): Promise<ParityResult> {
  const W = 1920;
  const H = 1080;
  const style: StyleConfig = {
    ...defaultStyleConfig,
    fontFamily: FAMILY,
    bgType: "color",
    bgColor: "#202830",
    countdownStyle: "none",
    introStyle: "none",
    bilingualDisplay: bilingual ? "both" : "primary",
    ...patch,
  };
  const lines = [
    wordLine(
      [
        ["Sing", 1, 1.5],
        ["with", 1.5, 2],
        ["me", 2, 3],
      ],
      true,
      bilingual ? "Chante avec moi" : undefined,
    ),
    wordLine([
      ["under", 3, 3.6],
      ["the", 3.6, 4],
      ["moon", 4, 5],
    ]),
  ];
  const plan = await buildSpritePlan({ lines, style, duration: 6, fps: 60, width: W, height: H });
  const f = Math.round(time * 60);
  const sprites: HostSprite[] = await Promise.all(
    plan.sprites.map(async (s) => ({
      ...s,
      idle: s.idlePng && (await decodePng(s.idlePng)),
      base: s.basePng && (await decodePng(s.basePng)),
      active: s.activePng && (await decodePng(s.activePng)),
      ...s.channels,
    })),
  );
  const fg = compositeFrame(W, H, sprites, f);

  const canvas = new OffscreenCanvas(W, H);
  const ctx = canvas.getContext("2d", { willReadFrequently: true }) as OffscreenCanvasRenderingContext2D;
  ctx.save();
  ctx.scale(W / 1280, W / 1280);
  renderFrame(ctx, lines, style, f / 60 + renderShift, {}, 720);
  ctx.restore();
  const ref = ctx.getImageData(0, 0, W, H).data;

  // The encoder lays the composited frame over the background colour.
  const bg = [0x20, 0x28, 0x30];
  const seen = new Uint8Array(W * H);
  let n = 0;
  let sum = 0;
  let over16 = 0;
  let over64 = 0;
  let maxAbs = 0;
  let unmatched = 0;
  const out = new Uint8Array(3);
  for (const s of plan.sprites) {
    if (s.channels.alpha[f] === 0 || s.channels.state[f] === 0) continue;
    const top = Math.round(s.channels.y[f]);
    for (let r = Math.max(0, top); r < Math.min(H, top + s.bmpHeight); r++) {
      for (let c = Math.max(0, s.x); c < Math.min(W, s.x + s.bmpWidth); c++) {
        const p = r * W + c;
        if (seen[p]) continue;
        seen[p] = 1;
        const a = fg[p * 4 + 3];
        let worst = 0;
        for (let ch = 0; ch < 3; ch++) {
          const v = Math.round((fg[p * 4 + ch] * a + bg[ch] * (255 - a)) / 255);
          out[ch] = v;
          const d = Math.abs(v - ref[p * 4 + ch]);
          sum += d;
          worst = Math.max(worst, d);
        }
        n++;
        if (worst > 48) {
          let best = 255;
          for (let dr = -1; dr <= 1; dr++) {
            for (let dc = -1; dc <= 1; dc++) {
              const q =
                ((Math.min(H - 1, Math.max(0, r + dr)) * W + Math.min(W - 1, Math.max(0, c + dc))) * 4) | 0;
              const e = Math.max(
                Math.abs(out[0] - ref[q]),
                Math.abs(out[1] - ref[q + 1]),
                Math.abs(out[2] - ref[q + 2]),
              );
              best = Math.min(best, e);
            }
          }
          if (best > 48) unmatched++;
        }
        if (worst > 16) over16++;
        if (worst > 64) over64++;
        maxAbs = Math.max(maxAbs, worst);
      }
    }
  }
  return {
    sprites: plan.sprites.length,
    pixels: n,
    meanAbs: sum / (3 * n),
    over16: over16 / n,
    over64: over64 / n,
    maxAbs,
    unmatched,
  };
}

const api = { run };

declare global {
  interface Window {
    parity: typeof api;
    parityReady: Promise<void>;
  }
}

window.parity = api;
window.parityReady = (async () => {
  const face = new FontFace(FAMILY, `url(${new URL("../render/DejaVuSansMono.ttf", import.meta.url)})`);
  document.fonts.add(await face.load());
})();
