// Starts of the song in the real desktop program that must not be taken for a file that cannot be played. A
// 1080p music video added through the video slot while a four-minute song plays becomes the master element and
// plays on from where the song was, the song going on beside it. (A start that is only slow is told as still
// loading: the rule and its wiring are tested in the page's tests; holding the engine's network process to make
// one here also held the page's own thread, and the driver with it.)
import { afterAll, beforeAll, expect, it } from "vitest";
import { ZOOM_START } from "../../page/editor/timeline/zoom";
import { NO_PROGRESS_MS } from "../../page/media/clock/startWatch";
import {
  asReturningUser,
  clickAt,
  type DesktopApp,
  recordMediaEvents,
  recordToasts,
  startApp,
  toastsSeen,
  withMediaStates,
} from "./app";
import { addThroughSlot, REAL_SIZE, realMedia, VIDEO_SECONDS } from "./media-fixtures";

const UNPLAYABLE = "This file cannot be played here";

let app: DesktopApp;

beforeAll(async () => {
  realMedia(REAL_SIZE.mp3);
  realMedia(REAL_SIZE.mp4_1080p30);
  app = await startApp();
  await asReturningUser(app.browser, { ready: "[data-timeline]" });
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
}, 300_000);

afterAll(async () => {
  await app?.close();
});

/**
 * Where playback stands: the clock (by the playhead, at the timeline's first zoom), the play button, the master
 * element and the other one (the song beside a video), and the largest step back the clock has taken since
 * `watchClock`.
 */
const playback = () =>
  app.browser.execute((zoom: number) => {
    const playhead = document.querySelector("[data-playhead]") as HTMLElement | null;
    const elements = [...document.querySelectorAll<HTMLMediaElement>("audio, video")];
    const master = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null;
    const song = elements.find((m) => m !== master);
    return {
      clock: Number.parseFloat(playhead?.style.left || "0") / zoom,
      button:
        [...document.querySelectorAll("button[title]")]
          .map((b) => b.getAttribute("title"))
          .find((title) => title === "Play" || title === "Pause") ?? null,
      master: master
        ? {
            time: master.currentTime,
            paused: master.paused,
            readyState: master.readyState,
            video: (master as HTMLVideoElement).videoWidth > 0,
            playedFrom: master.played.length > 0 ? master.played.start(0) : null,
          }
        : null,
      song: song ? { time: song.currentTime, paused: song.paused } : null,
      back: (window as unknown as { __clockBack?: number }).__clockBack ?? 0,
    };
  }, ZOOM_START);

// The song is taken back to its start when the clock has gone this far before the video came.
const REPLAY_AFTER_SEC = 8;

// The point of the song's lane at a timeline time, the timeline scrolled to its start (at its first zoom).
const songLaneAt = (time: number) =>
  app.browser.execute(
    (at: number, zoom: number) => {
      (document.querySelector("[data-timeline-scroll]") as HTMLElement).scrollLeft = 0;
      const content = (
        document.querySelector("[data-timeline-content]") as HTMLElement
      ).getBoundingClientRect();
      const lane = (
        document.querySelector('[data-track-lane="audio"]') as HTMLElement
      ).getBoundingClientRect();
      return { x: Math.round(content.left + at * zoom), y: Math.round(lane.top + lane.height / 2) };
    },
    time,
    ZOOM_START,
  );

// From now on keeps the largest step back of the playhead.
const watchClock = () =>
  app.browser.execute(() => {
    const playhead = document.querySelector("[data-playhead]") as HTMLElement;
    const w = window as unknown as { __clockBack: number };
    w.__clockBack = 0;
    let last = Number.parseFloat(playhead.style.left || "0");
    new MutationObserver(() => {
      const now = Number.parseFloat(playhead.style.left || "0");
      w.__clockBack = Math.max(w.__clockBack, last - now);
      last = now;
    }).observe(playhead, { attributes: true, attributeFilter: ["style"] });
  });

it("a 1080p music video added while the song plays plays on from the song's time", async () => {
  const b = app.browser;
  await addThroughSlot(app, realMedia(REAL_SIZE.mp3), "audio");
  await b.$('button[title="Play"]').click();
  let now = await playback();
  await withMediaStates(
    b,
    b.waitUntil(
      async () => {
        now = await playback();
        return now.clock > 0.3;
      },
      { timeout: 30_000, timeoutMsg: "the song did not start playing" },
    ),
  );

  // Added the way the file chooser hands it over, the song's track staying in place. Meanwhile the song is
  // kept near its start, as a user replays the intro, for the video (shorter than the song) to come before the
  // clock has passed its length, however long handing it over takes on a busy machine.
  await b.$('[data-timeline] [data-media-input="video"]').addValue(realMedia(REAL_SIZE.mp4_1080p30));
  const header = b.$(`[data-track-header="video"] span[title="${REAL_SIZE.mp4_1080p30}"]`);
  await b.waitUntil(
    async () => {
      if (await header.isExisting()) return true;
      if ((await playback()).clock > REPLAY_AFTER_SEC) await clickAt(b, await songLaneAt(1));
      return false;
    },
    { timeout: 120_000, interval: 500, timeoutMsg: "the video did not become the video track" },
  );
  await watchClock();
  const added = await playback();
  console.log(`when the video was added: ${JSON.stringify(added)}`);

  // Past the time a start is given, the video plays at the clock's time and the song goes on beside it.
  const until = Math.min(added.clock + NO_PROGRESS_MS / 1000 + 2, VIDEO_SECONDS - 3);
  await withMediaStates(
    b,
    b.waitUntil(
      async () => {
        now = await playback();
        return now.clock > until || now.button !== "Pause";
      },
      { timeout: 60_000, timeoutMsg: `playback did not go on: ${JSON.stringify(now)}` },
    ),
  );
  console.log(`later: ${JSON.stringify(now)}; toasts ${JSON.stringify(await toastsSeen(b))}`);
  expect(now.button).toBe("Pause");
  expect(now.master).toMatchObject({ paused: false, video: true });
  // it began where the song was when it was added, not at its start
  expect(Math.abs((now.master?.playedFrom ?? -1) - added.clock)).toBeLessThan(1);
  expect(Math.abs((now.master?.time ?? -1) - now.clock)).toBeLessThan(1);
  expect(now.song?.paused).toBe(false);
  expect(Math.abs((now.song?.time ?? -1) - now.clock)).toBeLessThan(1);
  // the clock never went back to the video's start
  expect(now.back).toBeLessThan(0.5);
  expect((await toastsSeen(b)).filter((t) => t.includes(UNPLAYABLE))).toEqual([]);
  expect(await b.$("[data-track-unplayable]").isExisting()).toBe(false);
}, 240_000);
