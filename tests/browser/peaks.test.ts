import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { realMedia } from "../desktop/media-fixtures";
import { baseUrl, launchChromium } from "./chromium";

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  page = await browser.newPage();
  page.on("pageerror", (e) => console.error(e));
  await page.goto(`${baseUrl()}/tests/browser/pages/peaks/analysis.html`);
  await page.waitForFunction(() => document.title === "ready");
});
afterAll(async () => {
  await browser.close();
});

type Api = Record<"tone" | "broken" | "real", (url?: string) => Promise<unknown>>;
type Result = {
  error: string | null;
  loading: boolean;
  progress: number[];
  decodedRate: number | null;
  data: {
    duration: number;
    sampleRate: number;
    lengths: number[];
    overviewFirstHalfMax: number;
    overviewSecondHalfMin: number;
    max: number;
  } | null;
  trackHasWaveform: boolean;
  trackAnalyzing: boolean | null;
  contexts: { opened: number };
  webAudioDuration?: number;
  overviewDifference?: number;
  onsets?: [number, number];
};
const run = (name: keyof Api, url?: string) =>
  page.evaluate(([n, u]) => (window as unknown as { analysis: Api }).analysis[n](u), [
    name,
    url,
  ] as const) as Promise<Result>;

test("a WAV track gets peaks at three resolutions through the real decoder and worker", async () => {
  const result = await run("tone");
  expect(result.error).toBeNull();
  expect(result.data).toMatchObject({ lengths: [1000, 4000, 16000], max: 1 });
  expect(result.data!.duration).toBeCloseTo(2, 2);
  // decoded and reduced on the worker, at the file's own rate: the page holds no decoded copy
  expect([result.data!.sampleRate, result.decodedRate]).toEqual([44100, null]);
  expect(result.data!.overviewFirstHalfMax).toBe(0);
  expect(result.data!.overviewSecondHalfMin).toBeGreaterThan(0.9);
  expect(result.progress).toEqual([0, 80, 100]);
  expect(result).toMatchObject({ trackHasWaveform: true, trackAnalyzing: false, loading: false });
  expect(result.contexts).toEqual({ opened: 0 });

  // the same file again: its cached peaks, no second decode
  const again = await run("tone");
  expect(again.progress).toEqual([100]);
});

// Songs as users bring them: their sound is decoded on the worker (Web Audio on the page made a song's buffer of
// some 90 MB on the page's thread, which held it 0.3 s) and gives the waveform Web Audio's decoding gives.
test.each(["song.mp3", "song.m4a", "video-1080p30.mp4"])("%s: decoded on the worker", async (name) => {
  const url = `${baseUrl()}/${relative(process.cwd(), realMedia(name))}`;
  const result = await run("real", url);
  expect(result.error).toBeNull();
  expect(result.decodedRate).toBeNull();
  expect(result.progress).toEqual([0, 80, 100]);
  expect(result.contexts).toEqual({ opened: 0 });
  expect(result.data!.lengths).toEqual([1000, 4000, 16000]);
  expect(Math.abs(result.data!.duration - result.webAudioDuration!)).toBeLessThan(0.1);
  expect(result.overviewDifference).toBeLessThan(0.05);
});

// A second of silence, then a tone, encoded as users' files are: the decoder's priming samples, which the
// container says to drop, must not shift the waveform against the sound that plays.
test.each([
  ["onset.mp3", ["-c:a", "libmp3lame", "-b:a", "192k"], "audio/mpeg"],
  ["onset.m4a", ["-c:a", "aac", "-b:a", "192k"], "audio/mp4"],
])("%s: the waveform starts where the sound does", async (name, codec, type) => {
  const dir = mkdtempSync(join(tmpdir(), "mirolune-onset-"));
  try {
    const path = join(dir, name);
    const tone = "aevalsrc=if(gte(t\\,1)\\,0.8*sin(2*PI*440*t)\\,0):s=44100:d=2";
    execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", tone, ...codec, path]);
    await page.route(`**/onset/${name}`, (route) =>
      route.fulfill({ body: readFileSync(path), contentType: type }),
    );
    const result = await run("real", `${baseUrl()}/onset/${name}`);
    expect(result.error).toBeNull();
    const [ours, webAudio] = result.onsets!;
    expect(webAudio).toBeCloseTo(1, 1);
    expect(Math.abs(ours - webAudio)).toBeLessThan(0.003);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// The worker's decoder reads no such file, and the page's Web Audio is asked, without opening the sound output.
test("an undecodable file fails with the decoder's message", async () => {
  const result = await run("broken");
  expect(result.error).toMatch(/decod/i);
  expect(result).toMatchObject({
    data: null,
    trackHasWaveform: false,
    trackAnalyzing: false,
    loading: false,
  });
  expect(result.contexts).toEqual({ opened: 0 });
});
