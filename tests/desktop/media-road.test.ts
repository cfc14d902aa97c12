// The road a song or a video takes to the window's media elements, at the sizes users bring: the engine
// misreads object (blob:) addresses of files over a few MB, so the elements play the shell's copy over loopback.
// Each case runs in a program of its own, and waits for the sound decoding of the file it added to end before it
// looks at the shell's files. A file is added through the timeline's slot; the element's source gives the file's
// own bytes by ranges, the shell reads its length, it plays from the start and after a seek near its end, and its
// copy goes with its track or with the page that had it.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type DesktopApp,
  inPage,
  programTempFolder,
  startWithTimeline,
  toastsSeen,
  withMediaStates,
} from "./app";
import { type Kind, REAL_SIZE, realMedia, waveformPixels } from "./media-fixtures";

const FILES: { file: string; kind: Kind; seconds: number; args: string[] }[] = [
  {
    // 720p at about 8 Mb/s, as a phone or a download gives it: ~8.5 MB
    file: "clip-720p.mp4",
    kind: "video",
    seconds: 8,
    args: [
      ...["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=8"],
      ...["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=8"],
      // noise keeps the encoder at the asked rate, as a real picture would
      ...["-vf", "noise=alls=20:allf=t", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"],
      ...["-b:v", "8M", "-maxrate", "8M", "-bufsize", "16M", "-c:a", "aac", "-b:a", "128k", "-shortest"],
    ],
  },
  {
    // a 4-minute song at 192 kb/s: ~5.8 MB
    file: "song-4min.mp3",
    kind: "audio",
    seconds: 240,
    args: [
      ...["-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=240"],
      ...["-c:a", "libmp3lame", "-b:a", "192k"],
    ],
  },
];

const UNPLAYABLE = "This file cannot be played here";
let folder = "";

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "mirolune-media-road-"));
  for (const { file, args } of FILES)
    execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...args, join(folder, file)]);
}, 180_000);

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

const master = (app: DesktopApp) =>
  app.browser.execute(() => {
    const m = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null;
    return m
      ? {
          src: m.getAttribute("src") ?? "",
          time: m.currentTime,
          duration: m.duration,
          paused: m.paused,
          error: m.error ? `${m.error.code} ${m.error.message}` : null,
        }
      : null;
  });

const playButton = (app: DesktopApp) =>
  app.browser.execute(
    () =>
      [...document.querySelectorAll("button[title]")]
        .map((b) => b.getAttribute("title"))
        .find((title) => title === "Play" || title === "Pause") ?? null,
  );

// The shell's files: the copies the elements play, and each file's decoded sound (".wav") while the page reads it.
const shellFiles = (app: DesktopApp) => {
  const temp = programTempFolder(app.home);
  return existsSync(temp) ? readdirSync(temp).filter((name) => name.startsWith("mirolune_media_")) : [];
};
const copiesIn = (app: DesktopApp) => shellFiles(app).filter((name) => !name.endsWith(".wav"));

// Waits until the sound of the track of `kind` has been decoded: its waveform is drawn, and the shell's decoded
// copy (".wav") that the page read it from is gone.
async function waitForSoundDecoded(app: DesktopApp, kind: Kind, file: string): Promise<void> {
  const analysing = app.browser.$(`[data-track-lane="${kind}"] [data-analysing]`);
  await app.browser.waitUntil(
    async () => (await waveformPixels(app, kind)) > 1000 && !(await analysing.isExisting()),
    {
      timeout: 60_000,
      timeoutMsg: `the sound of ${file} was not decoded into a waveform`,
    },
  );
  await app.browser.waitUntil(async () => !shellFiles(app).some((name) => name.endsWith(".wav")), {
    timeout: 10_000,
    timeoutMsg: `the decoded sound of ${file} stayed in the shell's folder`,
  });
}

// Byte ranges as the engine asks them: the head, a stretch a few MB in, the tail, an open end.
function rangesOf(size: number): [number, number | null][] {
  const MB = 1024 * 1024;
  return [
    [0, 65_535],
    [3 * MB + 17, Math.min(5 * MB, size - 1)],
    [size - 100_000, size - 1],
    [size - 1234, null],
  ];
}

describe("the media elements' source", () => {
  let app: DesktopApp | undefined;

  afterAll(async () => {
    await app?.close();
  });

  it.each(FILES)(
    "$file: the file's own bytes by ranges and its length from the shell; plays from the start and after a seek near its end",
    async ({ file, kind, seconds }) => {
      await app?.close();
      app = await startWithTimeline();
      const b = app.browser;
      const path = join(folder, file);
      const bytes = readFileSync(path);

      await b.$(`[data-timeline] [data-media-input="${kind}"]`).addValue(path);
      await b.$('[data-testid="master-media"]').waitForExist({ timeout: 30_000 });
      const source = (await master(app))?.src ?? "";
      expect(source).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{64}\/[0-9a-f]{32}$/);
      expect(copiesIn(app)).toHaveLength(1);
      // The shell reads the copy's length, which the track takes in place of a probe element's, and its streams.
      const probe = await inPage<{ value?: { seconds: number | null; streams: { kind: string }[] } }>(
        b,
        `(url) => window.__MIROLUNE_IPC__.invoke("plugin:media|probe", { url })`,
        source,
      );
      const told = JSON.stringify(probe);
      expect(Math.abs((probe.value?.seconds ?? 0) - seconds) < 0.1, told).toBe(true);
      expect((probe.value?.streams ?? []).map((s) => s.kind).sort(), told).toEqual(
        kind === "video" ? ["audio", "video"] : ["audio"],
      );

      for (const [first, last] of rangesOf(bytes.length)) {
        const response = await fetch(source, { headers: { Range: `bytes=${first}-${last ?? ""}` } });
        const end = last ?? bytes.length - 1;
        expect(response.status).toBe(206);
        expect(response.headers.get("Content-Range")).toBe(`bytes ${first}-${end}/${bytes.length}`);
        const got = Buffer.from(await response.arrayBuffer());
        expect(got.equals(bytes.subarray(first, end + 1)), `bytes ${first}-${end} differ from the file`).toBe(
          true,
        );
      }
      const whole = Buffer.from(await (await fetch(source)).arrayBuffer());
      expect(whole.equals(bytes), "the whole file differs").toBe(true);

      // From the start: the element's clock runs past 1 s.
      await b.$('button[title="Play"]').click();
      await withMediaStates(
        b,
        b.waitUntil(async () => ((await master(app as DesktopApp))?.time ?? 0) > 1, {
          timeout: 30_000,
          timeoutMsg: `${file} did not play from its start`,
        }),
      );
      await b.$('button[title="Pause"]').click();

      // Near its end: a seek, then it plays to its end and stops there by itself.
      const target = seconds - 3;
      await b.execute((time: number) => {
        window.dispatchEvent(new CustomEvent("mirolune:seek", { detail: { time } }));
      }, target);
      await b.waitUntil(async () => Math.abs(((await master(app as DesktopApp))?.time ?? 0) - target) < 0.5, {
        timeout: 10_000,
        timeoutMsg: `the seek to ${target} s did not reach the element`,
      });
      await b.$('button[title="Play"]').click();
      let furthest = 0;
      await withMediaStates(
        b,
        b.waitUntil(
          async () => {
            furthest = Math.max(
              furthest,
              await b.execute(() => {
                const m = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement;
                return m.played.length > 0 ? m.played.end(m.played.length - 1) : 0;
              }),
            );
            return (await playButton(app as DesktopApp)) === "Play" && furthest > target + 1;
          },
          { timeout: 30_000, timeoutMsg: `${file} did not play on from ${target} s to its end` },
        ),
      );
      expect(furthest).toBeGreaterThan(seconds - 0.5);
      expect((await master(app))?.error).toBeNull();
      expect((await toastsSeen(b)).filter((t) => t.includes(UNPLAYABLE))).toEqual([]);
      await waitForSoundDecoded(app, kind, file);

      // Removing the track deletes its copy; its address answers no more.
      await b.execute(() => {
        for (const button of document.querySelectorAll<HTMLButtonElement>(
          "[data-track-header] button[title]",
        ))
          if (button.title === "Remove Track") button.click();
      });
      await b.waitUntil(async () => shellFiles(app as DesktopApp).length === 0, {
        timeout: 10_000,
        timeoutMsg: `the copy of ${file} stayed after its track was removed: ${shellFiles(app as DesktopApp)}`,
      });
      expect((await fetch(source)).status).toBe(404);
    },
    240_000,
  );

  it("a reload of the page deletes the copies the old page had", async () => {
    await app?.close();
    app = await startWithTimeline();
    const current = app;
    const b = current.browser;
    await b.$('[data-timeline] [data-media-input="audio"]').addValue(join(folder, "song-4min.mp3"));
    await b.$('[data-testid="master-media"]').waitForExist({ timeout: 30_000 });
    const source = (await master(current))?.src ?? "";
    await waitForSoundDecoded(current, "audio", "song-4min.mp3");
    expect(shellFiles(current)).toHaveLength(1);
    await b.refresh();
    await b.$("[data-timeline]").waitForExist({ timeout: 20_000 });
    expect(shellFiles(current)).toEqual([]);
    expect((await fetch(source)).status).toBe(404);
  }, 120_000);
});

describe("a hand-over the page gives up", () => {
  it("leaves no partial copy behind: a 1080p video that cannot be read after its first chunk", async () => {
    const app = await startWithTimeline();
    try {
      const b = app.browser;
      const path = realMedia(REAL_SIZE.mp4_1080p30);
      // The file moved once its first 8 MiB had gone over: every later part of it fails to read.
      await b.execute((moved: string) => {
        const slice = Blob.prototype.slice;
        Blob.prototype.slice = function (this: Blob, start?: number, end?: number, type?: string) {
          const part = slice.call(this, start, end, type);
          if (this instanceof File && this.name === moved && (start ?? 0) > 0)
            part.arrayBuffer = () => Promise.reject(new DOMException("The file moved", "NotReadableError"));
          return part;
        };
      }, basename(path));
      await b.$('[data-timeline] [data-media-input="video"]').addValue(path);
      await b.waitUntil(
        async () => (await toastsSeen(b)).some((t) => t.includes("could not be handed to the player")),
        { timeout: 30_000, timeoutMsg: "the hand-over did not fail as the file moved" },
      );
      await b.waitUntil(async () => shellFiles(app).length === 0, {
        timeout: 10_000,
        timeoutMsg: `the partial copy stayed after the hand-over was given up: ${shellFiles(app)}`,
      });
    } finally {
      await app.close();
    }
  }, 120_000);
});
