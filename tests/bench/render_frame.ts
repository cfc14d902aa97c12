// Times renderFrame for a 1920 x 1080 two-row scene with a feathered sweep, italic and shadows.
import type { LyricsLine } from "../../page/editor/lyrics/types";
import { renderFrame } from "../../page/render/frame";
import { defaultStyleConfig, type StyleConfig } from "../../page/render/styleConfig";

function line(id: string, words: string[], start: number, step: number, isVerseStart: boolean): LyricsLine {
  const syllables = words.map((text, i) => ({
    id: `${id}-${i}`,
    text,
    startTime: start + i * step,
    endTime: start + (i + 1) * step - 0.05,
  }));
  return {
    id,
    text: words.join(" "),
    syllables,
    startTime: start,
    endTime: start + words.length * step - 0.05,
    isVerseStart,
  };
}

const lines = [
  line("a", ["Under", "the", "silver", "moon", "we", "sing"], 1, 0.5, true),
  line("b", ["every", "word", "a", "little", "light"], 4, 0.5, false),
];

const style: StyleConfig = {
  ...defaultStyleConfig,
  italic: true,
  bold: true,
  sweepFeather: 6,
  shadowBlur: 4,
  shadowOffset: 4,
  idleShadowBlur: 2,
  idleShadowOffset: 3,
  bgType: "visuals",
};

async function run(): Promise<{ medianMs: number; frames: number }> {
  const canvas = document.createElement("canvas");
  canvas.width = 1920;
  canvas.height = 1080;
  const ctx = canvas.getContext("2d", { willReadFrequently: false }) as CanvasRenderingContext2D;
  await document.fonts.ready;
  const frames = 300;
  const times: number[] = [];
  for (let i = -30; i < frames; i++) {
    // Both rows on screen, row 0 being sung from 1.0 s to 3.95 s, at 60 frames per second.
    const t = 1.2 + ((i + 30) % 160) / 60;
    const begin = performance.now();
    ctx.setTransform(1.5, 0, 0, 1.5, 0, 0);
    renderFrame(ctx, lines, style, t, {}, 720);
    // Reading a pixel waits for the frame to be rasterised, as an export does when it takes the pixels.
    ctx.getImageData(0, 0, 1, 1);
    if (i >= 0) times.push(performance.now() - begin);
  }
  times.sort((a, b) => a - b);
  return { medianMs: times[Math.floor(times.length / 2)], frames };
}

(window as unknown as { runBenchmark: typeof run }).runBenchmark = run;
