// A play press the window's engine cannot follow, in the real desktop program started without the MP3 and
// MPEG video parsers: a 4-minute MP3 whose element never loads anything, and a 720p MPEG-2 video with MPEG
// sound whose element fails to decode. Either way the press ends by itself with the button back on Play and
// the file told by name with the press's own reason (the element's error, no progress at all, or an end where
// it began), instead of a Pause button over a clock standing at 0. Both files have sound the shell decodes for
// the waveform, so no other report can stand in for the press's.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { en } from "../../page/frame/i18n/dictionaries/en";
import { NO_PROGRESS_MS } from "../../page/media/clock/startWatch";
import {
  asReturningUser,
  type DesktopApp,
  recordMediaEvents,
  recordToasts,
  startApp,
  toastsSeen,
  withMediaStates,
} from "./app";

const UNPLAYABLE = "This file cannot be played here";
// The reasons a press gives: the element's error, or that it did not start and showed no progress.
const { mediaSelector: words } = en;
const PRESS_REASONS = [
  words.cannotPlayAborted,
  words.cannotPlayNetwork,
  words.cannotPlayDecode,
  words.cannotPlayFormat,
  words.cannotPlayRefused,
  words.cannotPlayNotStarted,
  words.cannotPlayEndedAtStart,
];
const WITHOUT_PARSERS = "mpegaudioparse:NONE,mpegvideoparse:NONE";

let folder = "";
let app: DesktopApp;

function ffmpeg(...args: string[]): string {
  const path = join(folder, args.at(-1) ?? "");
  execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...args.slice(0, -1), path]);
  return path;
}

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "mirolune-unstarted-"));
  app = await startApp(undefined, { GST_PLUGIN_FEATURE_RANK: WITHOUT_PARSERS });
  await asReturningUser(app.browser, { ready: "[data-timeline]" });
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
}, 180_000);

afterAll(async () => {
  await app?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The master element's events since the page was watched, where it and the play button stand. (A member named
// "error" in the answer would read as the driver's own error.)
const masterState = () =>
  app.browser.execute(() => ({
    events: ((window as unknown as { __mediaEvents?: string[] }).__mediaEvents ?? [])
      .filter((line) => line.includes(" master-media "))
      .map((line) => line.split(" ").slice(2).join(" ")),
    button:
      [...document.querySelectorAll("button[title]")]
        .map((b) => b.getAttribute("title"))
        .find((title) => title === "Play" || title === "Pause") ?? null,
    ...(() => {
      const m = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null;
      return {
        time: m?.currentTime,
        paused: m?.paused,
        failure: m?.error ? `${m.error.code} ${m.error.message}` : null,
      };
    })(),
  }));

async function addThroughSlot(path: string, kind: "audio" | "video"): Promise<string> {
  const b = app.browser;
  await b.execute(() => {
    for (const button of document.querySelectorAll<HTMLButtonElement>("[data-track-header] button[title]"))
      if (button.title === "Remove Track") button.click();
  });
  await b.waitUntil(async () => !(await b.$("[data-track-header]").isExisting()), { timeout: 10_000 });
  await b.$(`[data-timeline] [data-media-input="${kind}"]`).addValue(path);
  const name = path.split("/").at(-1) ?? path;
  await b.$(`[data-track-header="${kind}"] span[title="${name}"]`).waitForExist({ timeout: 20_000 });
  return name;
}

/**
 * Presses Play and waits until the press has ended by itself: the button is back on Play over a paused master.
 * Answers how long that took and the reason told.
 */
async function pressPlayUntilItEnds(name: string): Promise<{ seconds: number; reason: string }> {
  const b = app.browser;
  await b.execute(() => {
    (window as unknown as { __mediaEvents: string[] }).__mediaEvents.length = 0;
  });
  const pressed = Date.now();
  await b.$('button[title="Play"]').click();
  let state = await masterState();
  await withMediaStates(
    b,
    b.waitUntil(
      async () => {
        state = await masterState();
        return state.button === "Play" && state.paused === true;
      },
      { timeout: 30_000, timeoutMsg: `the press on ${name} did not end by itself` },
    ),
  );
  const seconds = (Date.now() - pressed) / 1000;
  console.log(
    `${name}: the press ended after ${seconds.toFixed(1)} s (element error: ${state.failure}); master events ${state.events.join(", ")}`,
  );
  expect(state.time).toBe(0);
  const told = (await toastsSeen(b)).filter((t) => t.includes(UNPLAYABLE) && t.includes(name));
  console.log(`${name}: told ${told.join(" | ")}`);
  expect(told).toHaveLength(1);
  const reasons = PRESS_REASONS.filter((reason) => told[0].includes(reason));
  expect(reasons).toHaveLength(1);
  expect(await b.$("[data-track-unplayable]").isExisting()).toBe(true);
  return { seconds, reason: reasons[0] };
}

describe("a play press the engine cannot follow", () => {
  it("a 4-minute MP3 that never loads stops by itself, with the button back on Play", async () => {
    const mp3 = ffmpeg(
      ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=240"],
      ...["-c:a", "libmp3lame", "-b:a", "192k", "song.mp3"],
    );
    const name = await addThroughSlot(mp3, "audio");
    // The engine stalls with nothing loaded, gives up with an error, or ends at once where it began; a stall
    // is waited out first.
    const { seconds, reason } = await pressPlayUntilItEnds(name);
    if (reason === words.cannotPlayNotStarted) expect(seconds).toBeGreaterThanOrEqual(NO_PROGRESS_MS / 1000);
  }, 120_000);

  it("a 720p video whose element cannot decode it stops by itself", async () => {
    const mpg = ffmpeg(
      ...["-f", "lavfi", "-i", "color=c=0xE02020:size=1280x720:rate=30:duration=30"],
      ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30"],
      ...["-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "mp2", "-b:a", "192k", "clip.mpg"],
    );
    const name = await addThroughSlot(mpg, "video");
    await pressPlayUntilItEnds(name);
  }, 120_000);
});
