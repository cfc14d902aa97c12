// A song beside a music video, in the real desktop program: the song plays in a hidden audio element of its own
// that follows the video's clock, re-seeked whenever it is more than 0.1 s away from it. When the engine leaves
// that element standing (not paused, its time still), those re-seeks keep moving its time though it does not
// play; the program sees that it does not advance by itself and restarts it. The element is held at playback
// rate 0, which makes it stand as such a stall does: the engine keeps it playing, its time still, its seeks done.
import { afterAll, beforeAll, expect, it } from "vitest";
import { type DesktopApp, startWithTimeline, watchExportLog, withMediaStates } from "./app";
import { addThroughSlot, REAL_SIZE, realMedia } from "./media-fixtures";

let app: DesktopApp;
let video: string;
let song: string;

beforeAll(async () => {
  video = realMedia(REAL_SIZE.mp4_1080p30);
  song = realMedia(REAL_SIZE.mp3);
  app = await startWithTimeline();
}, 300_000);

afterAll(async () => {
  await app?.close();
});

// Where the master and the second track's element stand, and how many seeks the second one has begun.
const elements = () =>
  app.browser.execute(() => {
    const master = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement;
    const second = document.querySelector("audio[data-track-id]") as HTMLMediaElement;
    return {
      master: master.currentTime,
      second: second.currentTime,
      seeks: (window as unknown as { __secondSeeks?: number }).__secondSeeks ?? 0,
    };
  });

it("a second track's element that stands still while the video plays is restarted", async () => {
  const b = app.browser;
  await addThroughSlot(app, video, "video", 90_000);
  await b.$('[data-timeline] [data-media-input="audio"]').addValue(song);
  await b.$('[data-track-header="audio"] span[title="song.mp3"]').waitForExist({
    timeout: 60_000,
    timeoutMsg: "the song did not become the audio track",
  });

  // Both play: the video's clock runs on from its start, and the song follows it by itself.
  await b.$('button[title="Play"]').click();
  await withMediaStates(
    b,
    b.waitUntil(
      async () => {
        const now = await elements();
        return now.master > 2 && Math.abs(now.second - now.master) < 0.5;
      },
      { timeout: 60_000, timeoutMsg: "the video and the song did not play together" },
    ),
  );

  // From now on the song's element stands.
  const restarts = await watchExportLog(app, ["media stood still"]);
  await b.execute(() => {
    const second = document.querySelector("audio[data-track-id]") as HTMLMediaElement;
    const w = window as unknown as { __secondSeeks: number };
    w.__secondSeeks = 0;
    second.addEventListener("seeking", () => w.__secondSeeks++);
    second.playbackRate = 0;
  });
  await withMediaStates(
    b,
    b.waitUntil(async () => (await restarts()).length > 0, {
      timeout: 20_000,
      timeoutMsg: "the standing song was not restarted",
    }),
  );
  const seen = await elements();
  console.log(`${(await restarts()).join("; ")}; ${JSON.stringify(seen)}`);
  await b.$('button[title="Pause"]').click();
  // The clock's re-seeks moved its time all the while it stood.
  expect(seen.seeks).toBeGreaterThan(5);
}, 300_000);
