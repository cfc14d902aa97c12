// Keyboard sync against a real audio element in Chromium: Space stamps the clock, undo takes back one stamp,
// and Enter belongs to the recording even on a focused lyric row.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";
import { addToneTrack, chooseFile, countKeyUps, nextFrames, openEditor } from "./editorPage";

interface SyllableTimes {
  start: number | null;
  end: number | null;
}

// The harness's store, as the waits below read it in the page.
interface StoreWindow {
  harness: {
    store: {
      getState: () => { currentTime: number; lines: { syllables: { startTime: number | null }[] }[] };
    };
  };
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser.close();
});

const state = (page: Page) =>
  page.evaluate(() => {
    const h = (window as unknown as { harness: { store: { getState: () => Record<string, unknown> } } })
      .harness;
    const s = h.store.getState() as {
      lines: { syllables: { startTime: number | null; endTime: number | null }[] }[];
      currentSyllableIndex: number;
      currentTime: number;
      isPlaying: boolean;
      isRecording: boolean;
      undoStack: unknown[];
    };
    return {
      syllables: s.lines[0].syllables.map((x) => ({ start: x.startTime, end: x.endTime })) as SyllableTimes[],
      syllableIndex: s.currentSyllableIndex,
      currentTime: s.currentTime,
      isPlaying: s.isPlaying,
      isRecording: s.isRecording,
      undoSteps: s.undoStack.length,
    };
  });

test("word-mode Space presses stamp the playing clock, and undo takes back exactly the last stamp", async () => {
  const page = await browser.newPage();
  await page.goto(`${baseUrl()}/tests/browser/pages/sync/index.html`);
  await page.waitForFunction(() => (window as unknown as { harnessReady?: boolean }).harnessReady === true);

  await page.getByTitle("Start lyric sync").click();
  await page.getByRole("menuitemradio", { name: /Word by word/ }).click();
  await page.waitForFunction(
    () => ((window as unknown as StoreWindow).harness.store.getState().currentTime ?? 0) > 0.5,
  );
  expect((await state(page)).isRecording).toBe(true);

  // Each key is released once its press has been stamped, and the next press comes once the page's clock (which
  // takes the song's time in each drawn frame) has moved on 0.3 s past that stamp: on a starved machine two
  // frames can be further apart than two quick presses, which would then share a stamp.
  for (let i = 0; i < 3; i++) {
    await page.keyboard.down("Space");
    const stamp = await page.waitForFunction(
      (i) => (window as unknown as StoreWindow).harness.store.getState().lines[0].syllables[i].startTime,
      i,
    );
    await page.keyboard.up("Space");
    await page.waitForFunction(
      (after) => (window as unknown as StoreWindow).harness.store.getState().currentTime > after + 0.3,
      (await stamp.jsonValue()) as number,
    );
  }

  const recorded = await state(page);
  const { pressClock, frameIntervals } = await page.evaluate(() => {
    const h = (window as unknown as { harness: { pressClock: number[]; frameIntervals: number[] } }).harness;
    return { pressClock: [...h.pressClock], frameIntervals: [...h.frameIntervals] };
  });
  // The longest frame while recording: every press fell inside one of them.
  const frameSec = Math.max(...frameIntervals) / 1000;

  expect(pressClock).toHaveLength(3);
  const stamps = recorded.syllables.slice(0, 3).map((s) => s.start as number);
  for (let i = 0; i < 3; i++) {
    // The store follows the element once per frame, so a stamp trails the element's clock by about a frame
    // and never runs ahead of it (0.0005 is the rounding to the thousandth). The frame lengths are measured
    // at each frame's start, while the store reads the element later in its frame, which a busy machine
    // delays by a few milliseconds more: 5 ms of slack, far below the tens of milliseconds of a stale clock.
    expect(pressClock[i] - stamps[i]).toBeLessThanOrEqual(frameSec + 0.005);
    expect(pressClock[i] - stamps[i]).toBeGreaterThanOrEqual(-0.0005);
  }
  expect(stamps[1] - stamps[0]).toBeGreaterThan(0.25);
  expect(recorded.syllables).toEqual([
    { start: stamps[0], end: stamps[1] },
    { start: stamps[1], end: stamps[2] },
    { start: stamps[2], end: null },
    { start: null, end: null },
  ]);
  expect([recorded.syllableIndex, recorded.undoSteps]).toEqual([2, 3]);

  await page.evaluate(() => (window as unknown as { harness: { runUndo: () => void } }).harness.runUndo());
  const undone = await state(page);
  expect(undone.syllables).toEqual([
    { start: stamps[0], end: stamps[1] },
    { start: stamps[1], end: null },
    { start: null, end: null },
    { start: null, end: null },
  ]);
  expect([undone.syllableIndex, undone.undoSteps]).toEqual([1, 2]);
  await page.close();
});

test("while recording, Enter on a focused lyric row pauses where the song is, without jumping to the row", async () => {
  const page = await openEditor(browser);
  await addToneTrack(page, 12, 8000);
  const lyrics = page.locator('[data-pane="lyrics"]');
  await chooseFile(
    page,
    '[data-pane="lyrics"] [data-lyrics-file-input]',
    "song.lrc",
    "[00:01.00]First line here\n[00:03.50]Second line\n[00:06.00]Third one\n",
  );
  const rows = lyrics.locator("[data-line-row]");
  await rows.nth(2).waitFor();
  const media = page.getByTestId("master-media");
  const clock = () => media.evaluate((e) => (e as HTMLMediaElement).currentTime);

  // Record from the second line; the first keeps its start at 1.0 s.
  await rows.nth(1).click();
  await page.getByTitle("Start lyric sync").click();
  await page.getByRole("menuitemradio", { name: /Word by word/ }).click();
  await page.getByTitle("Stop lyric sync").waitFor();

  // A click on the first row (allowed while recording) makes it current and seeks to its start; it keeps
  // the focus. Enter then only pauses, where the song has got to.
  await rows.nth(0).click();
  await expect.poll(clock).toBeGreaterThan(1.6);
  const keyUps = await countKeyUps(page);
  await page.keyboard.press("Enter");
  await expect.poll(() => media.evaluate((e) => (e as HTMLMediaElement).paused)).toBe(true);
  const pausedAt = await clock();
  expect(pausedAt).toBeGreaterThan(1.6);
  // The whole press has been handled and the clock has had frames to move the element: it stays put.
  await expect.poll(keyUps).toBe(1);
  await nextFrames(page);
  expect(await clock()).toBe(pausedAt);
  expect(await rows.nth(0).getAttribute("aria-current")).toBe("true");
  expect(await page.getByTitle("Stop lyric sync").count()).toBe(1);
  await page.context().close();
});
