// A music video in a container the page's media library does not read (an AVI: H.264 with MP3 sound, 720p), added
// through the timeline's video slot, its lyrics imported timed from an LRC file, and exported with the video as
// the background. The export measures the picture with a video element, which plays the shell's copy on loopback
// as the editor does; its sound comes from the shell's decoding, the engine's own decoding held open.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import {
  type DesktopApp,
  engineSoundDecodes,
  exportFromDialog,
  holdEngineSoundDecoding,
  meanVolume,
  recordToasts,
  startWithExportFolder,
  toastsSeen,
  watchExportLog,
} from "./app";
import { addThroughSlot, PICTURE_RGB, REAL_SIZE, realMedia, rgbFrame } from "./media-fixtures";

let app: DesktopApp;
let outDir: string;
let video: string;

beforeAll(async () => {
  video = realMedia(REAL_SIZE.avi_720p);
  ({ app, outDir } = await startWithExportFolder("[data-timeline]"));
  await recordToasts(app.browser);
  await holdEngineSoundDecoding(app.browser);
}, 300_000);

afterAll(async () => {
  await app?.close();
});

// The mean colour of the export's frame at `t` seconds, above the lyrics (the top half of 1920 × 1080).
function pictureAbove(file: string, t: number): number[] {
  return [...rgbFrame(file, { atSec: t, filter: "crop=1920:540:0:0,scale=1:1" })];
}

it("exports an AVI music video over its own picture and sound", async () => {
  const b = app.browser;
  await addThroughSlot(app, video, "video");
  const lrc = join(app.home, "lyrics.lrc");
  writeFileSync(lrc, "[00:00.50]Red light over\n[00:03.00]the moving picture\n");
  await b.$("[data-timeline] [data-lyrics-file-input]").addValue(lrc);
  await b
    .$('[data-syl="1-0"]')
    .waitForExist({ timeout: 15_000, timeoutMsg: "the timed lyrics were not imported" });
  await b.waitUntil(async () => !(await b.$('[data-track-lane="video"] [data-analysing]').isExisting()), {
    timeout: 60_000,
    timeoutMsg: "the video's sound was not analysed",
  });

  const log = await watchExportLog(app, ["[export]", "Video export failed"]);
  const output = join(outDir, "KaraokeVideo.mp4");
  const failed = await exportFromDialog(b, output, 600_000);
  const lines = await log();
  console.log(lines.join("\n"));
  expect(failed, `the export panel shows an error: ${lines.join("\n")}`).toBe(false);
  const size = execFileSync(
    "ffprobe",
    [
      "-v",
      "error",
      "-select_streams",
      "v:0",
      "-show_entries",
      "stream=width,height",
      "-of",
      "csv=p=0",
      output,
    ],
    { encoding: "utf8" },
  ).trim();
  // A 16:9 source of less than 1920 px is exported at 1920 × 1080, on the sprite road.
  expect(size, "the export's size").toBe("1920,1080");
  expect(lines.some((line) => line.startsWith("[export] sprite pipeline: 1920x1080"))).toBe(true);
  const picture = pictureAbove(output, 1);
  console.log(`the export's picture at 1 s: ${picture} (the video's ${PICTURE_RGB})`);
  expect(picture[0]).toBeGreaterThan(150);
  expect(Math.max(picture[1], picture[2])).toBeLessThan(90);
  const volume = meanVolume(output);
  console.log(`the export's sound: mean volume ${volume} dB`);
  expect(volume, "the export's mean volume in dB").toBeGreaterThan(-35);
  expect(await engineSoundDecodes(b), "sound decodings asked of the engine").toBe(0);
  expect((await toastsSeen(b)).filter((t) => t.includes("cannot be played"))).toEqual([]);
}, 900_000);
