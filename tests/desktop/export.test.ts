// Export from the editor in the real desktop program: a project with a 5-second WAV, two timed lines and a
// colour background becomes an MP4 (and a transparent MOV) in the remembered folder; subtitles are saved
// through the dialog and read back with the project's own readers.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { parseAss } from "../../page/media/subtitles/assReader";
import { parseLrc } from "../../page/media/subtitles/lrcReader";
import { parseLyricFile } from "../../page/media/subtitles/parseLyricFile";
import { type DesktopApp, inPage, programTempFolder, startWithExportFolder, watchExportLog } from "./app";
import { chooseInFileDialog, hasXdotool, requireXdotool } from "./dialogs";
import { rgbFrame } from "./media-fixtures";

let app: DesktopApp;
let exportLog: () => Promise<string[]>;
let outDir: string;

const LINE_1 = { start: 0.5, end: 2.5 };

// Adds a 5-second stereo WAV (a 440 Hz tone) through the media panel's file input, as a chosen file would.
const addSongFile = `async () => {
  const rate = 48000, n = rate * 5, data = n * 4;
  const buf = new ArrayBuffer(44 + data);
  const v = new DataView(buf);
  const text = (at, s) => { for (let i = 0; i < s.length; i++) v.setUint8(at + i, s.charCodeAt(i)); };
  text(0, "RIFF"); v.setUint32(4, 36 + data, true); text(8, "WAVE"); text(12, "fmt ");
  v.setUint32(16, 16, true); v.setUint16(20, 1, true); v.setUint16(22, 2, true); v.setUint32(24, rate, true);
  v.setUint32(28, rate * 4, true); v.setUint16(32, 4, true); v.setUint16(34, 16, true); text(36, "data");
  v.setUint32(40, data, true);
  for (let i = 0; i < n; i++) {
    const s = Math.round(8000 * Math.sin((2 * Math.PI * 440 * i) / rate));
    v.setInt16(44 + 4 * i, s, true); v.setInt16(46 + 4 * i, s, true);
  }
  document.querySelector('[data-tour-target="import-media"]').click();
  let input = null;
  while (!(input = document.querySelector('[data-media="file-input"]'))) await new Promise((r) => requestAnimationFrame(r));
  const dt = new DataTransfer();
  dt.items.add(new File([buf], "song.wav", { type: "audio/wav" }));
  input.files = dt.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
  // The panel is only hidden when closed: the import goes on.
  document.querySelector('[data-tour-target="import-media"]').click();
}`;

function projectJson(): string {
  const syl = (id: string, text: string, s: number, e: number) => ({ id, text, startTime: s, endTime: e });
  return JSON.stringify({
    version: "1.3",
    lyricsInput: "Hello bright world\nSinging along",
    lines: [
      {
        id: "l1",
        text: "Hello bright world",
        syllables: [syl("a", "Hello", 0.5, 1.2), syl("b", "bright", 1.2, 1.8), syl("c", "world", 1.8, 2.5)],
        startTime: LINE_1.start,
        endTime: LINE_1.end,
        isVerseStart: true,
      },
      {
        id: "l2",
        text: "Singing along",
        syllables: [syl("d", "Singing", 2.8, 3.6), syl("e", "along", 3.6, 4.5)],
        startTime: 2.8,
        endTime: 4.5,
        isVerseStart: false,
      },
    ],
    songMeta: { title: "", composer: "", note: "" },
    styleConfig: {
      bgType: "color",
      bgColor: "#000040",
      fillColor: "#ff0000",
      activeColor: "#00ff00",
      fontSize: 60,
      bold: true,
      countdownStyle: "none",
      introStyle: "none",
      layoutMode: "two-rows",
      alignment: "split",
    },
  });
}

// Loads the project through the menu's file input, as a chosen file would.
const loadProjectScript = `async (json) => {
  document.querySelector('[data-header-menu="button"]').click();
  let input = null;
  while (!(input = document.querySelector('[data-project="file-input"]'))) await new Promise((r) => requestAnimationFrame(r));
  const dt = new DataTransfer();
  dt.items.add(new File([json], "song.json", { type: "application/json" }));
  input.files = dt.files;
  input.dispatchEvent(new Event("change", { bubbles: true }));
}`;

// Loads the project and waits for its toast: the media it names are in place only then.
async function loadProjectFile(json: string): Promise<void> {
  await inPage(app.browser, loadProjectScript, json);
  await app.browser.waitUntil(
    () =>
      app.browser.execute(() =>
        [...document.querySelectorAll("[data-toast-type]")].some((toast) =>
          toast.textContent?.includes("Project loaded successfully!"),
        ),
      ),
    { timeout: 60_000, interval: 100, timeoutMsg: "the project was not loaded whole" },
  );
  await app.browser
    .waitUntil(async () => !(await (await app.browser.$('[data-header-menu="list"]')).isExisting()), {
      timeout: 5_000,
    })
    .catch(() => app.browser.keys("Escape"));
}

// Opens the export dialog and waits until the loaded project may be exported.
async function openExportDialog(): Promise<void> {
  await click('[data-export="header-button"]');
  await app.browser.waitUntil(async () => (await app.browser.$('[data-export="start"]')).isEnabled(), {
    timeout: 30_000,
    timeoutMsg: "the export button never became enabled (project not loaded?)",
  });
}

const click = async (selector: string) => {
  const el = await app.browser.$(selector);
  await el.waitForClickable({ timeout: 15_000 });
  await el.click();
};

// Starts an export and waits for its outcome: the link to the written file, or the panel's error line.
async function exportVideo(expected: string, timeout = 180_000): Promise<void> {
  await click('[data-export="start"]');
  await app.browser.waitUntil(
    async () => {
      if (await (await app.browser.$('[data-export="error"]')).isExisting()) return true;
      const link = await app.browser.$('[data-export="open-result"]');
      return (await link.isExisting()) && (await link.getAttribute("title")) === expected;
    },
    { timeout, interval: 250, timeoutMsg: `the export of ${expected} did not end` },
  );
  expect(await (await app.browser.$('[data-export="error"]')).isExisting(), "the panel shows an error").toBe(
    false,
  );
}

// Runs ffmpeg quietly and answers what it wrote to its output.
function ffmpeg(...args: string[]): Buffer {
  return execFileSync("ffmpeg", ["-v", "error", ...args], { maxBuffer: 64 * 1024 * 1024 });
}

function probe(file: string): { streams: Record<string, string>[]; format: Record<string, string> } {
  const out = execFileSync("ffprobe", ["-v", "error", "-show_streams", "-show_format", "-of", "json", file], {
    encoding: "utf8",
  });
  return JSON.parse(out);
}

// One RGB frame of the video at time t, 1920 × 1080.
function frameAt(file: string, t: number): Buffer {
  return rgbFrame(file, { atSec: t });
}

beforeAll(async () => {
  ({ app, outDir } = await startWithExportFolder('[data-export="header-button"]'));
  // The song is added as a chosen file; measuring it takes a while in this engine, so the project (lines and
  // style, no media section: the track stays) is loaded once it is there.
  const added = await inPage<{ rejected?: string }>(app.browser, addSongFile);
  expect(added.rejected).toBeUndefined();
  await app.browser.waitUntil(async () => (await app.browser.$('[data-media="badge"]')).isExisting(), {
    timeout: 60_000,
    timeoutMsg: "the song was not added",
  });
  await loadProjectFile(projectJson());
  exportLog = await watchExportLog(app, ["[export]", "Video export failed"]);
  await openExportDialog();
}, 180_000);

afterAll(async () => {
  await app?.close();
});

describe("video export", () => {
  test("MP4 into the remembered folder, then the next free name; H.264 and AAC at 60 fps over 5 s", async () => {
    const first = join(outDir, "KaraokeVideo.mp4");
    await exportVideo(first);
    const log = await exportLog();
    console.log(log.join("\n"));
    expect(log.some((line) => line.startsWith("[export] sprite pipeline: 1920x1080"))).toBe(true);
    expect(log.some((line) => line.includes("falling back"))).toBe(false);
    expect(existsSync(first), `files: ${readdirSync(outDir)}`).toBe(true);

    const info = probe(first);
    const video = info.streams.find((s) => s.codec_type === "video");
    const audio = info.streams.find((s) => s.codec_type === "audio");
    expect(video).toMatchObject({ codec_name: "h264", width: 1920, height: 1080, r_frame_rate: "60/1" });
    expect(audio?.codec_name).toBe("aac");
    expect(Math.abs(Number(info.format.duration) - 5)).toBeLessThan(0.1);

    // Late in the first line, inside its box (row 1, left aligned from x = 180): the active colour shows,
    // and the same place before the line is swept shows none of it.
    const count = (frame: Buffer, test: (r: number, g: number, b: number) => boolean) => {
      let n = 0;
      for (let y = 700; y < 860; y++) {
        for (let x = 150; x < 1100; x++) {
          const p = (y * 1920 + x) * 3;
          if (test(frame[p], frame[p + 1], frame[p + 2])) n++;
        }
      }
      return n;
    };
    const green = (r: number, g: number, b: number) => g > 180 && r < 90 && b < 90;
    const red = (r: number, g: number, b: number) => r > 180 && g < 90 && b < 90;
    const sung = frameAt(first, 2.4);
    const before = frameAt(first, 0.45);
    console.log(
      `[export] green px in line 1's box: ${count(sung, green)} at 2.4 s, ${count(before, green)} at 0.45 s`,
    );
    expect(count(sung, green)).toBeGreaterThan(2000);
    expect(count(before, green)).toBe(0);
    expect(count(before, red)).toBeGreaterThan(2000);

    const second = join(outDir, "KaraokeVideo (1).mp4");
    await exportVideo(second);
    expect(existsSync(second)).toBe(true);

    // The link to the last video is kept since the page loaded: closing and reopening the dialog keeps it.
    await app.browser.keys("Escape");
    await app.browser.waitUntil(
      async () => !(await (await app.browser.$('[data-export="modal"]')).isExisting()),
      {
        timeout: 5_000,
        timeoutMsg: "the export dialog did not close",
      },
    );
    await click('[data-export="header-button"]');
    const link = await app.browser.$('[data-export="open-result"]');
    await link.waitForExist({ timeout: 5_000 });
    expect(await link.getAttribute("title")).toBe(second);
  }, 400_000);

  test("a cancelled export leaves no file", async () => {
    const before = readdirSync(outDir).sort();
    await click('[data-export="start"]');
    await click('[data-export="cancel"]');
    await app.browser.waitUntil(async () => (await app.browser.$('[data-export="start"]')).isExisting(), {
      timeout: 60_000,
    });
    expect(readdirSync(outDir).sort()).toEqual(before);
    expect(await (await app.browser.$('[data-export="error"]')).isExisting()).toBe(false);
  }, 120_000);

  test("a transparent export writes a MOV with an alpha pixel format", async () => {
    await click('[data-export-format="alpha"]');
    expect(await (await app.browser.$('[data-export="alpha-warning"]')).isExisting()).toBe(true);
    const mov = join(outDir, "KaraokeVideo.mov");
    await exportVideo(mov);
    expect(existsSync(mov), `files: ${readdirSync(outDir)}`).toBe(true);
    const video = probe(mov).streams.find((s) => s.codec_type === "video");
    console.log(`[export] transparent: ${video?.codec_name} ${video?.pix_fmt}`);
    expect(video?.pix_fmt).toMatch(/a/);
    await click('[data-export-format="mp4"]');
  }, 300_000);
});

describe("subtitle files through the save dialog", () => {
  beforeAll(() => requireXdotool("saving subtitles through the save dialog"));

  async function saveThroughDialog(format: string, path: string): Promise<void> {
    await click(`[data-export-subtitle="${format}"]`);
    await chooseInFileDialog("Save File", path, "save");
    await app.browser.waitUntil(async () => existsSync(path), {
      timeout: 10_000,
      timeoutMsg: `${path} not written`,
    });
  }

  test.each([
    ["ass", (text: string) => parseAss(text)],
    ["lrc", (text: string) => parseLrc(text)],
    ["srt", (text: string) => parseLyricFile(text, "x.srt")],
  ])("%s is written and reads back as the two timed lines", async (format, read) => {
    const path = join(app.home, "subs", `song.${format}`);
    mkdirSync(join(app.home, "subs"), { recursive: true });
    await saveThroughDialog(format, path);
    const lyrics = read(readFileSync(path, "utf8"));
    expect(lyrics.text.split("\n").map((s) => s.trim())).toEqual(["Hello bright world", "Singing along"]);
    expect(lyrics.timedRows?.[0].startTime).toBeCloseTo(LINE_1.start, 2);
    if (format === "ass") {
      ffmpeg(
        "-f",
        "lavfi",
        "-i",
        "color=c=black:s=640x360:d=3",
        "-vf",
        `subtitles=${path}`,
        "-frames:v",
        "1",
        "-f",
        "null",
        "-",
      );
    }
  });
});

// A video background and an audio track, both trimmed at their start by different amounts, exported on
// the sprite road and on the frame-streaming road: the marked video frame and the click in the sound land
// on the timeline where the trims put them, within one frame. The video is noise around a black corner,
// some tens of MiB, so that its upload to the host takes several slices.
describe("start-trimmed media on both desktop roads", () => {
  const FPS = 60;
  const VIDEO_CUT = 1;
  const AUDIO_CUT = 0.5;
  // Source times of the white corner (one frame of the video) and of the 5 ms click (in the audio file).
  const MARK_AT = 1.5;
  const CLICK_AT = 1.25;
  // Both tracks are cut at their end as well: one second of timeline, 60 frames, keeps the encodes short.
  const LENGTH = 1;
  let mediaDir: string;
  let video: Buffer;

  // Four seconds of video cost an encode of four seconds of noise; a quarter-second piece is encoded
  // twice (plain and with the first frame marked) and the pieces are joined without encoding.
  function makeMedia(): void {
    const piece = (name: string, corner: string) =>
      ffmpeg(
        "-f",
        "lavfi",
        "-i",
        `color=black:s=384x216:r=${FPS}:d=0.25`,
        "-vf",
        `noise=alls=100:allf=t,${corner}`,
        "-c:v",
        "libvpx",
        "-deadline",
        "realtime",
        "-cpu-used",
        "8",
        "-qmin",
        "0",
        "-qmax",
        "2",
        "-b:v",
        "200M",
        "-auto-alt-ref",
        "0",
        join(mediaDir, name),
      );
    const box = "drawbox=x=0:y=0:w=96:h=54:t=fill";
    piece("plain.webm", `${box}:c=black`);
    piece("mark.webm", `${box}:c=white:enable='eq(n,0)',${box}:c=black:enable='gt(n,0)'`);
    const pieces = [...Array(MARK_AT * 4).fill("plain"), "mark", ...Array(11 - MARK_AT * 4).fill("plain")];
    writeFileSync(join(mediaDir, "list.txt"), pieces.map((p) => `file ${p}.webm\n`).join(""));
    ffmpeg(
      "-f",
      "concat",
      "-safe",
      "0",
      "-i",
      join(mediaDir, "list.txt"),
      "-c",
      "copy",
      join(mediaDir, "bg.webm"),
    );
    ffmpeg(
      "-f",
      "lavfi",
      "-i",
      `aevalsrc='if(between(t,${CLICK_AT},${CLICK_AT + 0.005}),0.9*sin(2*PI*1000*t),0)':s=48000:d=2.5:c=stereo`,
      join(mediaDir, "click.wav"),
    );
    video = readFileSync(join(mediaDir, "bg.webm"));
  }

  // The project as saved after the trims: the lyrics untouched, each track entered at its cut and ended
  // after LENGTH seconds.
  const trimmedProject = () =>
    JSON.stringify({
      version: "1.3",
      lyricsInput: "In step",
      lines: [
        {
          id: "t1",
          text: "In step",
          syllables: [{ id: "t1a", text: "In step", startTime: 0.1, endTime: 0.9 }],
          startTime: 0.1,
          endTime: 0.9,
          isVerseStart: true,
        },
      ],
      songMeta: { title: "", composer: "", note: "" },
      styleConfig: {
        bgType: "video",
        bgBrightness: 100,
        aspectPreset: "16:9",
        countdownStyle: "none",
        introStyle: "none",
      },
      media: {
        tracks: [
          {
            name: "bg.webm",
            type: "video",
            offset: 0,
            duration: LENGTH,
            originalOffset: -VIDEO_CUT,
            // As imported: the video has no sound track, which the mixdown takes as silence.
            volume: 1,
          },
          {
            name: "click.wav",
            type: "audio",
            offset: 0,
            duration: LENGTH,
            originalOffset: -AUDIO_CUT,
            volume: 1,
          },
        ],
        bgImageName: null,
      },
    });

  // Frames whose corner (inside the mark's place, 480 × 270 at the output's 1920 × 1080) is bright.
  function markedFrames(file: string): number[] {
    const means = ffmpeg(
      "-i",
      file,
      "-vf",
      "crop=400:200:40:35,scale=1:1",
      "-f",
      "rawvideo",
      "-pix_fmt",
      "gray",
      "-",
    );
    return [...means].flatMap((v, i) => (v > 128 ? [i] : []));
  }

  // Seconds from the start of the decoded sound to its first loud sample.
  function firstLoud(file: string): number {
    const pcm = ffmpeg("-i", file, "-map", "0:a", "-ac", "1", "-ar", "48000", "-f", "s16le", "-");
    const samples = new Int16Array(pcm.buffer, pcm.byteOffset, pcm.length / 2);
    const at = samples.findIndex((v) => Math.abs(v) > 0.45 * 32767);
    return at < 0 ? Number.NaN : at / 48000;
  }

  function expectInStep(file: string, road: string): void {
    const marked = markedFrames(file);
    const click = firstLoud(file);
    console.log(
      `[export] ${road}: marked frames ${JSON.stringify(marked)} (expected ${(MARK_AT - VIDEO_CUT) * FPS}), ` +
        `click at ${click.toFixed(4)} s (expected ${CLICK_AT - AUDIO_CUT} s)`,
    );
    expect(marked.length).toBeGreaterThan(0);
    for (const f of marked) expect(Math.abs(f - (MARK_AT - VIDEO_CUT) * FPS)).toBeLessThanOrEqual(1);
    expect(Math.abs(click - (CLICK_AT - AUDIO_CUT))).toBeLessThanOrEqual(1 / FPS);
    const info = probe(file);
    expect(Math.abs(Number(info.format.duration) - LENGTH)).toBeLessThan(0.1);
  }

  async function exportNamed(base: string): Promise<string> {
    await inPage(app.browser, "async () => { window.__exportLog.length = 0; }");
    const field = await app.browser.$('[data-export="filename"]');
    await field.setValue(base);
    // A subtitle saved through the dialog (the tests above, with xdotool) remembers its folder for the video.
    const folder = hasXdotool ? join(app.home, "subs") : outDir;
    const path = join(folder, `${base}.mp4`);
    try {
      await exportVideo(path, 420_000);
    } finally {
      const percent = await app.browser.$('[data-export="percent"]');
      const shown = (await percent.isExisting()) ? await percent.getText() : "none";
      console.log(
        `${(await exportLog()).join("\n")}\nfiles: ${readdirSync(folder).join(", ")}; progress ${shown}`,
      );
    }
    return path;
  }

  beforeAll(async () => {
    mediaDir = join(app.home, "media");
    mkdirSync(mediaDir, { recursive: true });
    makeMedia();
    expect(video.length).toBeGreaterThan(2 * 8 * 1024 * 1024);
    // The page reads the two files from loopback and adds them through the media panel's file input.
    const server = createServer((req, res) => {
      const name = req.url === "/bg.webm" ? "bg.webm" : "click.wav";
      res.writeHead(200, { "Access-Control-Allow-Origin": "*" });
      res.end(readFileSync(join(mediaDir, name)));
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    try {
      await app.browser.keys("Escape");
      const added = await inPage<{ rejected?: string }>(
        app.browser,
        `async (base) => {
          const files = [];
          for (const [name, type] of [["bg.webm", "video/webm"], ["click.wav", "audio/wav"]]) {
            const res = await fetch(base + "/" + name);
            files.push(new File([await res.blob()], name, { type }));
          }
          document.querySelector('[data-tour-target="import-media"]').click();
          let input = null;
          while (!(input = document.querySelector('[data-media="file-input"]'))) await new Promise((r) => requestAnimationFrame(r));
          const dt = new DataTransfer();
          for (const f of files) dt.items.add(f);
          input.files = dt.files;
          input.dispatchEvent(new Event("change", { bubbles: true }));
          document.querySelector('[data-tour-target="import-media"]').click();
        }`,
        `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
      );
      expect(added.rejected).toBeUndefined();
    } finally {
      server.close();
    }
    await app.browser.waitUntil(
      async () => (await (await app.browser.$('[data-media="badge"]')).getText()) === "2",
      {
        timeout: 60_000,
        timeoutMsg: "the video and the click were not both added",
      },
    );
    // Once the media cache holds both files, the saved project enters each at its cut.
    await loadProjectFile(trimmedProject());
    await openExportDialog();
  }, 240_000);

  test("sprite road: the upload arrives whole and the picture and sound keep their places", async () => {
    const file = await exportNamed("trimmed-sprite");
    const log = await exportLog();
    expect(log.some((l) => l.startsWith("[export] sprite pipeline: 1920x1080"))).toBe(true);
    expect(log.some((l) => l.includes("falling back"))).toBe(false);
    // The temporary copy of the background on the host is the file itself, byte for byte.
    const uploaded = readFileSync(join(programTempFolder(app.home), "mirolune_bg_video.bin"));
    expect(uploaded.length).toBe(video.length);
    expect(uploaded.equals(video)).toBe(true);
    expectInStep(file, "sprite road");
  }, 600_000);

  test("frame-streaming road: the picture and sound keep their places", async () => {
    // The sprite road is made to fail in its planning (no PNG encoding), so the controller falls back.
    await inPage(
      app.browser,
      `async () => {
        const refuse = () => Promise.reject(new Error("PNG encoding refused by the test"));
        window.__pngEncoders = [globalThis.OffscreenCanvas?.prototype.convertToBlob, HTMLCanvasElement.prototype.toBlob];
        if (globalThis.OffscreenCanvas) OffscreenCanvas.prototype.convertToBlob = refuse;
        HTMLCanvasElement.prototype.toBlob = function () { throw new Error("PNG encoding refused by the test"); };
      }`,
    );
    try {
      const file = await exportNamed("trimmed-stream");
      const log = await exportLog();
      expect(log.some((l) => l.startsWith("[export] sprite pipeline failed, falling back"))).toBe(true);
      expect(log.some((l) => l.startsWith("[export] phase breakdown"))).toBe(true);
      expectInStep(file, "frame-streaming road");
    } finally {
      await inPage(
        app.browser,
        `async () => {
          const [convert, toBlob] = window.__pngEncoders;
          if (convert) OffscreenCanvas.prototype.convertToBlob = convert;
          HTMLCanvasElement.prototype.toBlob = toBlob;
        }`,
      );
    }
  }, 600_000);
});
