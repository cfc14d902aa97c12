// A video without sound, in a container the page's media library does not read (a 720p AVI, a 720p MPEG
// program stream), added through the timeline's video slot of the real desktop program, each in a program of
// its own. The shell finds no sound to decode, so the lane keeps no waveform; a video without sound is not a
// file whose sound could not be read: the user is told nothing, the track is not marked, and it plays.
import { afterAll, beforeAll, expect, it } from "vitest";
import { type DesktopApp, startWithTimeline, toastsSeen, watchExportLog, withMediaStates } from "./app";
import { addThroughSlot, describeMedia, REAL_SIZE, realMedia } from "./media-fixtures";

const ROWS = [REAL_SIZE.avi_720p_silent, REAL_SIZE.mpg_720p_silent].map(describeMedia);

let app: DesktopApp | undefined;

beforeAll(() => {
  for (const { file } of ROWS) realMedia(file);
}, 300_000);

afterAll(async () => {
  await app?.close();
});

// Where the master element stands, and how much it has loaded.
const master = (current: DesktopApp) =>
  current.browser.execute(() => {
    const m = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null;
    return { time: m?.currentTime ?? -1, readyState: m?.readyState ?? 0 };
  });

it.each(ROWS)(
  "$file: no waveform, nothing told, no mark on its lane, and it plays",
  async ({ file }) => {
    await app?.close();
    app = await startWithTimeline();
    const current = app;
    const b = current.browser;
    const analysis = await watchExportLog(current, ["audio analysis failed"]);

    // A fresh program's first media element can keep the page busy for a while: the wait is generous.
    await addThroughSlot(current, realMedia(file), "video", 90_000);
    // The analysis ends on the shell's word that the file has no sound.
    await b
      .waitUntil(async () => (await analysis()).some((line) => line.includes("The file has no sound.")), {
        timeout: 60_000,
      })
      .catch(async () => {
        throw new Error(`the analysis of ${file} did not end on its missing sound: ${await analysis()}`);
      });
    expect(await b.$('[data-track-lane="video"] [data-analysing]').isExisting()).toBe(false);

    // Once it can play, a second of it plays; a report of the missing sound would have come long before.
    await b.waitUntil(async () => (await master(current)).readyState >= 3, {
      timeout: 60_000,
      timeoutMsg: `${file} did not load enough to play`,
    });
    await b.$('button[title="Play"]').click();
    await withMediaStates(
      b,
      b.waitUntil(async () => (await master(current)).time > 1, {
        timeout: 30_000,
        timeoutMsg: `${file} did not play`,
      }),
    );
    await b.$('button[title="Pause"]').click();

    expect(await toastsSeen(b)).toEqual([]);
    expect(await b.$("[data-track-unplayable]").isExisting()).toBe(false);
  },
  240_000,
);
