// One program, three videos added in turn through the timeline's video slot, as a user trying files one after
// another would: an H.264/AAC MP4, a MOV and a VP9/Opus WebM, each at 720p. Each plays (the playhead moves) and
// shows its own picture in the preview (each file has a colour of its own, so a picture left over from the file
// before does not pass), and the window's web process lives through all three.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type DesktopApp,
  recordMediaEvents,
  recordToasts,
  startWithExportFolder,
  toastsSeen,
  webProcessPids,
  withMediaStates,
} from "./app";
import { addThroughSlot, previewMiddle } from "./media-fixtures";

const SECONDS = 12;
const TONE = ["-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${SECONDS}`];
const picture = (colour: string) => [
  "-f",
  "lavfi",
  "-i",
  `color=c=${colour}:size=1280x720:rate=30:duration=${SECONDS},format=yuv420p`,
];
const H264_AAC = ["-c:v", "libx264", "-preset", "veryfast", "-b:v", "250k", "-c:a", "aac", "-b:a", "128k"];

// The colour each file shows, and how the middle of the preview is told apart: red, green, blue.
const VIDEOS = [
  { file: "first.mp4", args: [...picture("0xE02020"), ...TONE, ...H264_AAC], channel: 0 },
  { file: "second.mov", args: [...picture("0x20C020"), ...TONE, ...H264_AAC], channel: 1 },
  {
    file: "third.webm",
    args: [
      ...picture("0x2020E0"),
      ...TONE,
      ["-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "500k"],
      ["-c:a", "libopus", "-b:a", "96k"],
    ].flat(),
    channel: 2,
  },
];

let folder = "";
let app: DesktopApp;

function ffmpeg(...args: string[]): Buffer {
  return execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...args], {
    maxBuffer: 64 * 1024 * 1024,
  });
}

const playheadLeft = () =>
  app.browser.execute(() =>
    Number.parseFloat((document.querySelector("[data-playhead]") as HTMLElement).style.left || "0"),
  );

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "mirolune-videos-"));
  for (const { file, args } of VIDEOS) ffmpeg(...args, "-shortest", join(folder, file));
  ({ app } = await startWithExportFolder("[data-timeline]"));
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
}, 180_000);

afterAll(async () => {
  await app?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe("videos added one after another in one program", () => {
  it("plays an MP4, a MOV and a WebM in turn, each with its own picture, in one web process", async () => {
    const b = app.browser;
    const [webProcess] = webProcessPids(app.pid);
    expect(webProcess).toBeDefined();
    for (const { file, channel } of VIDEOS) {
      await addThroughSlot(app, join(folder, file), "video");
      let middle: number[] = [];
      await b.waitUntil(
        async () => {
          middle = await previewMiddle(app);
          const others = middle.filter((_, c) => c !== channel);
          return middle[channel] > 150 && Math.max(...others) < 90;
        },
        { timeout: 30_000, timeoutMsg: `${file} showed no picture of its own in the preview` },
      );
      console.log(`${file}: preview middle ${middle}`);

      const from = await playheadLeft();
      await b.$('button[title="Play"]').click();
      await withMediaStates(
        b,
        b.waitUntil(async () => (await playheadLeft()) > from + 10, {
          timeout: 20_000,
          timeoutMsg: `the playhead did not move while ${file} played`,
        }),
      );
      await b.$('button[title="Pause"]').click();
      await b.$('button[title="Play"]').waitForExist({ timeout: 10_000 });
    }
    // No restart of the page (which would have lost the session) and no toast of an unplayable file.
    expect(webProcessPids(app.pid)).toEqual([webProcess]);
    expect(app.stderr()).not.toContain("the window's page stopped");
    expect((await toastsSeen(b)).filter((t) => t.includes("cannot be played"))).toEqual([]);
  }, 240_000);
});
