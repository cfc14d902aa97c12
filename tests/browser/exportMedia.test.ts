// Background media of the export roads in Chromium: the sequential decoder hands out frames in order (a
// WebM of red then blue), refuses what is no video, and the element loaders and seeking behave; the mixdown
// takes a video without sound as silence.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";

let browser: Browser;
let page: Page;
let dir: string;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "mirolune-export-media-"));
  const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-v", "error", ...args]);
  // Half a second of red, then half a second of blue, 10 frames a second.
  ffmpeg(
    ...["-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=0.5"],
    ...["-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=0.5"],
    ...["-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]", "-map", "[v]"],
    ...["-c:v", "libvpx", "-b:v", "1M", join(dir, "bg.webm")],
  );
  ffmpeg("-f", "lavfi", "-i", "sine=d=0.5", join(dir, "tone.wav"));
  ffmpeg("-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "aac", join(dir, "tone.m4a"));
  browser = await launchChromium();
  page = await browser.newPage();
  for (const [name, type] of [
    ["bg.webm", "video/webm"],
    ["tone.wav", "audio/wav"],
    ["tone.m4a", "audio/mp4"],
  ]) {
    await page.route(`**/media/${name}`, (route) =>
      route.fulfill({ body: readFileSync(join(dir, name)), contentType: type }),
    );
  }
  await page.goto(`${baseUrl()}/tests/browser/pages/export/media.html`);
  await page.waitForFunction(() => window.media !== undefined);
});

afterAll(async () => {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
});

const reddish = ([r, g, b]: number[]) => r > 180 && g < 80 && b < 80;
const bluish = ([r, g, b]: number[]) => b > 180 && r < 80 && g < 80;

test("the sequential decoder gives the frame shown at each time, in order", async () => {
  const out = await page.evaluate(async () => {
    const decoder = await window.media.openSequentialDecoder(new URL("/media/bg.webm", location.href).href);
    if (!decoder) return null;
    const colours: number[][] = [];
    for (const t of [-0.5, 0, 0.25, 0.49, 0.5, 0.8, 5]) {
      const frame = await decoder.getFrame(t);
      colours.push(frame ? window.middle(frame) : []);
    }
    decoder.close();
    return { size: [decoder.width, decoder.height], colours };
  });
  expect(out).not.toBeNull();
  expect(out?.size).toEqual([64, 48]);
  // Before the first frame the first frame stands in; after the last, the last stays.
  expect(out?.colours.map((c) => (reddish(c) ? "red" : bluish(c) ? "blue" : String(c)))).toEqual([
    "red",
    "red",
    "red",
    "red",
    "blue",
    "blue",
    "blue",
  ]);
});

test("a file without video gives no decoder and no size; the loaders and seeking", async () => {
  const out = await page.evaluate(async () => {
    const m = window.media;
    const noVideo = await m.openSequentialDecoder(new URL("/media/tone.wav", location.href).href);
    const sizes = await Promise.all(
      ["bg.webm", "tone.wav", "missing.webm"].map((name) =>
        m.readVideoSize(new URL(`/media/${name}`, location.href).href),
      ),
    );
    // The project's media are blob addresses, which can be sought.
    const blob = await (await fetch("/media/bg.webm")).blob();
    const video = await m.loadVideoElement(URL.createObjectURL(blob));
    await m.seekVideo(video, 0.7);
    const at = video.currentTime;
    await m.seekVideo(video, 99);
    const clamped = video.currentTime;
    const failures = await Promise.all([
      m.loadImage("/media/missing.png").catch((e: Error) => e.message),
      m.loadVideoElement("/media/missing.webm").catch((e: Error) => e.message),
    ]);
    return { noVideo, sizes, muted: video.muted, at, clamped, duration: video.duration, failures };
  });
  expect(out.noVideo).toBeNull();
  // The size read from the container: the video's own, and nothing for a sound file or a missing one.
  expect(out.sizes).toEqual([{ width: 64, height: 48 }, null, null]);
  expect(out.muted).toBe(true);
  expect(out.at).toBeCloseTo(0.7, 2);
  expect(out.clamped).toBeCloseTo(out.duration, 2);
  expect(out.failures).toEqual(["Failed to load background image", "Failed to load background video"]);
});

test("a video without sound is silence in the mixdown; a file that is no sound at all still fails it", async () => {
  const out = await page.evaluate(async () => {
    const track = (
      name: string,
      type: "video" | "audio",
      url = new URL(`/media/${name}`, location.href).href,
    ) => ({
      id: name,
      name,
      url,
      type,
      volume: 1,
      offset: 0,
      duration: 0.5,
      originalOffset: 0,
      originalDuration: 0.5,
      waveformData: null,
      isMuted: false,
    });
    const peak = (buffer: AudioBuffer | null) =>
      buffer ? buffer.getChannelData(0).reduce((m, v) => Math.max(m, Math.abs(v)), 0) : null;
    const garbage = URL.createObjectURL(new Blob([new Uint8Array(4096).fill(7)]));
    const withTone = peak(
      await window.mixdownTracks([track("bg.webm", "video"), track("tone.wav", "audio")], 0.5),
    );
    const aac = peak(await window.mixdownTracks([track("tone.m4a", "audio")], 0.5));
    const videoAlone = await window.mixdownTracks([track("bg.webm", "video")], 0.5);
    const workerDecodedAll = window.pageDecodes() === 0;
    const garbageError = await window.mixdownTracks([track("clip.webm", "video", garbage)], 0.5).then(
      () => "mixed",
      (error: Error) => error.name,
    );
    return { withTone, aac, videoAlone, workerDecodedAll, garbageError, pageDecodes: window.pageDecodes() };
  });
  expect(out.withTone).toBeGreaterThan(0.05);
  expect(out.aac).toBeGreaterThan(0.05);
  expect(out.videoAlone).toBeNull();
  // a worker decoded them all; what it cannot read the page's Web Audio is asked
  expect(out.workerDecodedAll).toBe(true);
  expect([out.garbageError, out.pageDecodes]).toEqual(["EncodingError", 1]);
});
