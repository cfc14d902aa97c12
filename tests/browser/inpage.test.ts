// The website's video export in Chromium: a three-second song with two timed lines becomes an MP4 with
// H.264 and AAC that ffprobe reads; a cancelled export downloads nothing; and the page compositor's frame
// matches the host compositor's frame of the same plan.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Download, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";

const HOSTCTL = join(process.cwd(), "build/mirolune-hostctl");

let browser: Browser;
let context: BrowserContext;
let page: Page;
let dir: string;
const downloads: Download[] = [];

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "mirolune-inpage-"));
  browser = await launchChromium();
  context = await browser.newContext({ acceptDownloads: true });
  page = await context.newPage();
  page.on("download", (d) => downloads.push(d));
  page.on("console", (m) => {
    if (m.text().startsWith("[export]") || m.type() === "error")
      console.log(`[page ${m.type()}] ${m.text()}`);
  });
  await page.goto(`${baseUrl()}/tests/browser/pages/inpage/index.html`);
  await page.waitForFunction(() => window.inpage !== undefined);
});

afterAll(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

function ffprobe(file: string) {
  const out = execFileSync("ffprobe", [
    "-v",
    "error",
    "-show_entries",
    "stream=codec_type,codec_name,r_frame_rate,nb_frames,duration:format=duration",
    "-of",
    "json",
    file,
  ]);
  return JSON.parse(out.toString()) as {
    streams: {
      codec_type: string;
      codec_name: string;
      r_frame_rate: string;
      nb_frames: string;
      duration: string;
    }[];
    format: { duration: string };
  };
}

/** Frame `n` of a video as raw RGBA. */
function rawFrame(file: string, n: number): Buffer {
  return execFileSync(
    "ffmpeg",
    [
      "-v",
      "error",
      "-i",
      file,
      "-vf",
      `select=eq(n\\,${n})`,
      "-frames:v",
      "1",
      "-f",
      "rawvideo",
      "-pix_fmt",
      "rgba",
      "-",
    ],
    { maxBuffer: 64 * 1024 * 1024 },
  );
}

describe("export video in the page", () => {
  test("the download is an MP4 with H.264 at 60 fps and AAC, three seconds long, swept mid-line", async () => {
    downloads.length = 0;
    const [download, result] = await Promise.all([
      page.waitForEvent("download", { timeout: 120_000 }),
      page.evaluate(() => window.inpage.runExport(null)),
    ]);
    expect(download.suggestedFilename()).toBe("two lines.mp4");
    expect(result.progress.at(-1)).toBe(100);
    const file = join(dir, "export.mp4");
    await download.saveAs(file);

    const probe = ffprobe(file);
    const video = probe.streams.find((s) => s.codec_type === "video");
    const audio = probe.streams.find((s) => s.codec_type === "audio");
    expect(video).toMatchObject({ codec_name: "h264", r_frame_rate: "60/1", nb_frames: "180" });
    expect(audio?.codec_name).toBe("aac");
    expect(Number(probe.format.duration)).toBeCloseTo(3, 1);

    // 0.8 s is half way through "HELLO": the red active colour must sit inside the first line's box.
    const frame = 48;
    const { boxes } = await page.evaluate((f) => window.inpage.compositeFrame(1920, 1080, f, false), frame);
    const box = boxes[0];
    expect(box.state).toBe(2);
    const rgba = rawFrame(file, frame);
    let red = 0;
    let redOutside = 0;
    for (let i = 0; i < rgba.length; i += 4) {
      if (rgba[i] > 200 && rgba[i + 1] < 70 && rgba[i + 2] < 70) {
        const p = i / 4;
        const x = p % 1920;
        const y = Math.floor(p / 1920);
        if (x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height) red++;
        else redOutside++;
      }
    }
    console.log(`[inpage] frame ${frame}: ${red} red pixels in the line's box, ${redOutside} outside`);
    expect(red).toBeGreaterThan(500);
    expect(redOutside).toBe(0);
  });

  test("a cancelled export downloads nothing", async () => {
    downloads.length = 0;
    const result = await page.evaluate(() => window.inpage.runExport(20));
    expect(result.outcome).toBeNull();
    await page.waitForTimeout(500);
    expect(downloads).toHaveLength(0);
    expect(result.progress.at(-1)).toBeLessThan(100);
  });
});

interface HostLine {
  id?: number;
  ok?: boolean;
  error?: string;
  event?: string;
  payload?: unknown;
}

/** The host compositor's frames of the plan, through mirolune-hostctl into a transparent QuickTime file. */
function hostComposite(
  plan: { metas: unknown[]; bodies: string[]; totalFrames: number },
  width: number,
  height: number,
): string {
  const out = join(dir, "host.mov");
  const args = {
    width,
    height,
    fps: 60,
    totalFrames: plan.totalFrames,
    sprites: plan.metas,
    outputPath: out,
    alpha: true,
    alphaCodec: "qtrle",
  };
  const requests: object[] = [{ id: 1, cmd: "sprite_export_begin", args: { args } }];
  plan.bodies.forEach((body, i) => {
    const file = join(dir, `sprite${i}.bin`);
    writeFileSync(file, Buffer.from(body, "base64"));
    requests.push({ id: 2 + i, cmd: "sprite_export_upload", rawFile: file });
  });
  requests.push({ id: 100, cmd: "sprite_export_run" });
  const run = spawnSync(HOSTCTL, ["--temp", dir, "--app-data", join(dir, "data"), "--no-setup"], {
    input: `${requests.map((r) => JSON.stringify(r)).join("\n")}\n`,
    timeout: 120_000,
  });
  const lines = run.stdout
    .toString()
    .trim()
    .split("\n")
    .map((l) => JSON.parse(l) as HostLine);
  for (const l of lines) if (l.ok === false) throw new Error(`hostctl: ${l.error}`);
  expect(lines.at(-1)?.event, run.stderr.toString()).toBe("export://done");
  return out;
}

/** Largest difference of premultiplied red, green, blue and of alpha between two RGBA frames. */
function largestDifference(a: Uint8Array, b: Uint8Array): { max: number; at: number; mean: number } {
  let max = 0;
  let at = -1;
  let sum = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 4; c++) {
      const pa = c === 3 ? a[i + 3] : (a[i + c] * a[i + 3]) / 255;
      const pb = c === 3 ? b[i + 3] : (b[i + c] * b[i + 3]) / 255;
      const d = Math.abs(pa - pb);
      sum += d;
      if (d > max) {
        max = d;
        at = i / 4;
      }
    }
  }
  return { max: Math.round(max), at, mean: sum / a.length };
}

describe("page and host compositors", () => {
  // The two blend differently (the canvas's premultiplied source-over with a column alpha rounded to 1/255,
  // the host's integer straight-alpha blend), which moves an edge pixel by a level or two; a misplaced
  // sprite, row or cut column would differ by far more. The page may draw a sprite between two rows where
  // the host rounds to one, so the plan's rows are rounded for both first.
  test.each([
    ["upright", false],
    ["italic", true],
  ])("one mid-sweep frame of the same plan, %s", async (name, italic) => {
    const [W, H, frame] = [1280, 720, 48];
    const plan = await page.evaluate(
      ([w, h, f, slanted]) => window.inpage.compositeFrame(w, h, f, true, slanted),
      [W, H, frame, italic] as const,
    );
    const pageRgba = new Uint8Array(Buffer.from(plan.rgba, "base64"));
    const hostRgba = new Uint8Array(rawFrame(hostComposite(plan, W, H), frame));
    expect(hostRgba.length).toBe(W * H * 4);
    const diff = largestDifference(pageRgba, hostRgba);
    console.log(
      `[inpage] page vs host compositor, ${name} frame ${frame} at ${W}x${H}: largest channel difference ` +
        `${diff.max} at (${diff.at % W}, ${Math.floor(diff.at / W)}), mean ${diff.mean.toFixed(4)}`,
    );
    expect(diff.max).toBeLessThanOrEqual(4);
    expect(plan.boxes[0].state).toBe(2);
  });
});
