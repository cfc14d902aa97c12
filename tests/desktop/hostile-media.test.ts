// A small "song.mp3" that is in fact a media playlist naming another file of the user's, once by a
// path relative to the program's temporary folder (where the window's copy of an added file lies) and once as
// an absolute "file://" address. Added through the audio slot of the real desktop program, its sound is refused
// with the reason that its format is not one the program reads, no waveform is drawn from the other file's
// sound, and the file is told unplayable by name.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import {
  asReturningUser,
  type DesktopApp,
  programTempFolder,
  recordToasts,
  startApp,
  toastsSeen,
  watchExportLog,
} from "./app";
import { addThroughSlot, waveformPixels } from "./media-fixtures";

const UNPLAYABLE = "This file cannot be played here";
const NOT_READ = "is not one this program reads";
const ELEMENT_REFUSAL = "no decoder here reads this format";

let app: DesktopApp;

beforeAll(async () => {
  app = await startApp();
  await asReturningUser(app.browser, { ready: "[data-timeline]" });
  await recordToasts(app.browser);
}, 180_000);

afterAll(async () => {
  await app?.close();
});

it("a song that is a playlist of the user's other files is told unplayable, and none of them is drawn", async () => {
  const b = app.browser;
  // The user's own file: a loud 3-second tone in their home folder.
  const secret = join(app.home, "secret.mp3");
  execFileSync("ffmpeg", [
    ...["-hide_banner", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3"],
    secret,
  ]);
  const fromCopies = relative(programTempFolder(app.home), secret);
  const song = join(app.home, "song.mp3");
  writeFileSync(
    song,
    `#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n${fromCopies}\n#EXTINF:3,\nfile://${secret}\n#EXT-X-ENDLIST\n`,
  );

  const analysisLog = await watchExportLog(app, ["audio analysis failed"]);
  await addThroughSlot(app, song, "audio");
  // The analysis of its sound ends either way: refused, or a waveform drawn from whatever was read.
  let failures: string[] = [];
  await b.waitUntil(
    async () => {
      failures = await analysisLog();
      return failures.length > 0 || (await waveformPixels(app, "audio")) > 0;
    },
    { timeout: 60_000, timeoutMsg: "the analysis of song.mp3 did not end" },
  );
  expect(await waveformPixels(app, "audio"), "a waveform was drawn from another file").toBe(0);
  expect(failures.join("\n")).toContain(`the file's format (hls) ${NOT_READ}`);

  // Told once, by name, with a reason: the shell's, or the media element's refusal of the format when that
  // came first.
  await b.waitUntil(async () => (await toastsSeen(b)).some((t) => t.includes(UNPLAYABLE)), {
    timeout: 30_000,
    timeoutMsg: `no "${UNPLAYABLE}" toast; toasts: ${JSON.stringify(await toastsSeen(b))}`,
  });
  const said = (await toastsSeen(b)).filter((t) => t.includes(UNPLAYABLE));
  console.log(`told: ${said.join(" | ")}`);
  expect(said).toHaveLength(1);
  expect(said[0]).toMatch(new RegExp(`song\\.mp3: .*(${NOT_READ}|${ELEMENT_REFUSAL})`));
  expect(await b.$('[data-track-lane="audio"] [data-track-unplayable]').isExisting()).toBe(true);
}, 120_000);
