// The page that started an export is gone (its web process ended, or a reload replaced it): the export stops
// with it, its partial file is deleted and its encoder ended, and the next page's export runs to its MP4
// without hearing anything of the old one.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { asReturningUser, type DesktopApp, endWebProcess, inPage, startApp } from "./app";

let app: DesktopApp;
let media: { video: string; sound: string };
let outDir: string;

type Outcome<T> = { value: T } | { rejected: string };
type Heard = { event: string; payload: unknown }[];

beforeAll(async () => {
  app = await startApp();
  await asReturningUser(app.browser);
  outDir = join(app.home, "videos");
  mkdirSync(outDir, { recursive: true });
  // What users bring: an H.264/AAC MP4 background and an AAC sound in M4A.
  const video = join(app.home, "background.mp4");
  const sound = join(app.home, "song.m4a");
  const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
  ffmpeg(
    ...["-f", "lavfi", "-i", "testsrc=size=320x180:rate=30", "-f", "lavfi", "-i", "sine=frequency=440"],
    ...["-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", video],
  );
  ffmpeg("-f", "lavfi", "-i", "sine=frequency=660", "-t", "2", "-c:a", "aac", sound);
  media = { video, sound };
});

afterAll(async () => {
  await app?.close();
});

// Listens for the export's events in the page, begins a sprite export of `totalFrames` and runs it; the
// promise `window.exportHeard` settles with what was heard once a final event came.
const startExport = `async (args) => {
  const ipc = window.__MIROLUNE_IPC__;
  const heard = [];
  let finished;
  window.exportHeard = new Promise((resolve) => { finished = resolve; });
  for (const event of ["export://progress", "export://done", "export://error", "export://cancelled"]) {
    const handler = ipc.transformCallback((e) => {
      heard.push({ event: e.event, payload: e.payload });
      if (e.event !== "export://progress") finished(heard);
    });
    await ipc.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
  }
  await ipc.invoke("sprite_export_begin", { args });
  await ipc.invoke("sprite_export_run", {});
  return "running";
}`;

function exportArgs(outputPath: string, totalFrames: number) {
  return {
    width: 320,
    height: 180,
    fps: 30,
    totalFrames,
    sprites: [],
    bgVideoPath: media.video,
    audioPath: media.sound,
    outputPath,
  };
}

// Processes whose command line names `path` (the encoder writing it).
function processesWriting(path: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0").includes(path))
        found.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

const ends: [string, () => Promise<void>][] = [
  [
    "its web process ends",
    async () => {
      await endWebProcess(app);
    },
  ],
  ["a reload replaces it", () => app.browser.refresh()],
];

it.each(ends)(
  "the page that started a long export is gone (%s): the next page's export runs",
  async (_, end) => {
    const first = join(outDir, `first-${Date.now()}.mp4`);
    // Ten minutes of video: far from done when the page goes.
    const started = await inPage<Outcome<string>>(app.browser, startExport, exportArgs(first, 30 * 600));
    expect(started).toEqual({ value: "running" });
    const startedAt = Date.now();
    await expect.poll(() => existsSync(first) && statSync(first).size > 0, { timeout: 60_000 }).toBe(true);
    console.log(`the first export wrote its file ${Date.now() - startedAt} ms after it started`);
    expect(processesWriting(first).length).toBeGreaterThan(0);

    const endedAt = Date.now();
    await end();
    await app.browser.$('[data-header-menu="button"]').waitForExist({ timeout: 30_000 });
    console.log(`the editor was back ${Date.now() - endedAt} ms after the page went`);

    const second = first.replace("first-", "second-");
    const again = await inPage<Outcome<string>>(app.browser, startExport, exportArgs(second, 60));
    expect(again, "the new page's export was refused").toEqual({ value: "running" });
    const heard = await inPage<Outcome<Heard>>(app.browser, "() => window.exportHeard");
    console.log(`the new export ended ${Date.now() - endedAt} ms after the page went`);
    if (!("value" in heard)) throw new Error(`no events: ${heard.rejected}`);
    // Only the new export's own events: the old one's cancel was not taken for this one's.
    expect(heard.value.filter((e) => e.event !== "export://progress")).toEqual([
      { event: "export://done", payload: null },
    ]);

    const streams = execFileSync(
      "ffprobe",
      ["-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", second],
      { encoding: "utf8" },
    );
    expect(streams.trim().split("\n").sort()).toEqual(["aac", "h264"]);
    expect(existsSync(first), "the first export's partial file").toBe(false);
    expect(processesWriting(first), "encoders still writing the first export").toEqual([]);
  },
  // Two encodes of a real video, and a page loaded anew, on a machine that may be busy.
  180_000,
);
