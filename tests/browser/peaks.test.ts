import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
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

type Api = Record<"tone" | "broken", () => Promise<unknown>>;
const run = (name: keyof Api) =>
  page.evaluate((n) => (window as unknown as { analysis: Api }).analysis[n](), name) as Promise<{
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
    contexts: { opened: number; closed: number };
  }>;

test("a WAV track gets peaks at three resolutions through the real decoder and worker", async () => {
  const result = await run("tone");
  expect(result.error).toBeNull();
  expect(result.data).toMatchObject({ lengths: [1000, 4000, 16000], max: 1 });
  expect(result.data!.duration).toBeCloseTo(2, 2);
  expect(result.data!.sampleRate).toBe(result.decodedRate);
  expect(result.data!.overviewFirstHalfMax).toBe(0);
  expect(result.data!.overviewSecondHalfMin).toBeGreaterThan(0.9);
  expect(result.progress.slice(-3)).toEqual([35, 80, 100]);
  expect(result).toMatchObject({ trackHasWaveform: true, trackAnalyzing: false, loading: false });
  expect(result.contexts).toEqual({ opened: 1, closed: 1 });

  // the same file again: its cached peaks, no second decode
  const again = await run("tone");
  expect(again.progress).toEqual([100]);
  expect(again.contexts).toEqual({ opened: 1, closed: 1 });
});

test("an undecodable file fails with the decoder's message and closes its context", async () => {
  const result = await run("broken");
  expect(result.error).toMatch(/decod/i);
  expect(result).toMatchObject({
    data: null,
    trackHasWaveform: false,
    trackAnalyzing: false,
    loading: false,
  });
  expect(result.contexts).toEqual({ opened: 2, closed: 2 });
});
