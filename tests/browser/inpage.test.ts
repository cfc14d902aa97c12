// The website's video export in Chromium: in the web build a three-second song with two timed lines becomes,
// through Export Video, an MP4 with H.264 and AAC that ffprobe reads, and a cancelled export downloads
// nothing; on a test page the page compositor's frame matches the host compositor's frame of the same plan.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Download, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";
import { openEditor } from "./editorPage";
import { lines } from "./pages/inpage/lines";
import { toneWavBytes } from "./pages/wav";

const HOSTCTL = join(process.cwd(), "build/mirolune-hostctl");

let browser: Browser;
let page: Page;
let dir: string;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "mirolune-inpage-"));
  browser = await launchChromium();
  page = await browser.newPage();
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

// Two timed lines in plain colours: white upcoming text, red sung text, on blue.
const project = {
  lines,
  styleConfig: {
    fontFamily: "Arial",
    fontSize: 60,
    bold: true,
    fillColor: "#ffffff",
    activeColor: "#ff0000",
    bgType: "color",
    bgColor: "#0000ff",
    countdownStyle: "none",
    introStyle: "none",
    aspectPreset: "16:9",
  },
};

describe("Export Video in the web build", () => {
  let web: Page;
  const webDownloads: Download[] = [];
  // The page's export lines and errors, in order.
  const webLog: string[] = [];

  beforeAll(async () => {
    web = await openEditor(browser);
    web.on("download", (d) => webDownloads.push(d));
    web.on("console", (m) => {
      const text = m.text();
      if (text.startsWith("[export]") || text.startsWith("Video export failed")) {
        webLog.push(text);
        console.log(`[web] ${text}`);
      }
    });
    await web.locator('[data-tour-target="import-media"]').click();
    await web.locator('[data-media="file-input"]').setInputFiles({
      name: "tone.wav",
      mimeType: "audio/wav",
      buffer: Buffer.from(toneWavBytes(3, 22050, 8000)),
    });
    await web.locator('[data-media="badge"]', { hasText: "1" }).waitFor({ timeout: 15_000 });
    await web.keyboard.press("Escape");
    await web.locator('[data-header-menu="button"]').click();
    await web.locator('[data-project="file-input"]').setInputFiles({
      name: "two.json",
      mimeType: "application/json",
      buffer: Buffer.from(JSON.stringify(project)),
    });
    await web.locator("[data-toast-type]", { hasText: "Project loaded successfully!" }).waitFor();
  });

  // A 1080p60 export is encoded in software: on a small machine busy with other work it can take minutes.
  const EXPORT_TIMEOUT = 240_000;

  async function openDialog() {
    const dialog = web.getByRole("dialog");
    if (!(await dialog.isVisible())) await web.locator('[data-export="header-button"]').click();
    return dialog;
  }

  // The outcome line closes an export's lines. It is logged after the download starts and may reach the test
  // after the file is saved, so each export waits for its own and reads only the lines logged since it began.
  const outcome = /^\[export\] (done|cancelled) in |^Video export failed/;
  async function linesUntilOutcome(from: number): Promise<string[]> {
    await expect
      .poll(() => webLog.slice(from).some((l) => outcome.test(l)), { timeout: EXPORT_TIMEOUT })
      .toBe(true);
    return webLog.slice(from);
  }

  async function exportAndSave(name: string): Promise<{ file: string; log: string[] }> {
    const dialog = await openDialog();
    const from = webLog.length;
    const [download] = await Promise.all([
      web.waitForEvent("download", { timeout: EXPORT_TIMEOUT }),
      dialog.getByRole("button", { name: "Export Video" }).click(),
    ]);
    expect(download.suggestedFilename()).toMatch(/\.mp4$/);
    const file = join(dir, name);
    await download.saveAs(file);
    return { file, log: await linesUntilOutcome(from) };
  }

  // Runs first: the page has not asked for an AAC encoder yet, so an ask would show its console line.
  test("with the only track muted the MP4 has no audio stream and no AAC encoder is asked for", {
    timeout: 300_000,
  }, async () => {
    const mute = web.getByRole("button", { name: "Mute Track" });
    await mute.click();
    await expect.poll(() => mute.getAttribute("aria-pressed")).toBe("true");
    try {
      const { file, log } = await exportAndSave("silent.mp4");
      const probe = ffprobe(file);
      expect(probe.streams.map((s) => s.codec_type)).toEqual(["video"]);
      expect(Number(probe.format.duration)).toBeCloseTo(3, 1);
      expect(log.filter((l) => outcome.test(l))).toEqual([expect.stringMatching(/^\[export\] done in /)]);
      expect(log.filter((l) => l.includes("AAC"))).toEqual([]);
    } finally {
      await web.keyboard.press("Escape");
      await mute.click();
      await expect.poll(() => mute.getAttribute("aria-pressed")).toBe("false");
    }
  });

  test("the download is an MP4 with H.264 at 60 fps and AAC, three seconds long, swept red mid-line", {
    timeout: 300_000,
  }, async () => {
    const { file, log } = await exportAndSave("web.mp4");
    expect(log).toContain("[export] web AAC encoder: native");
    expect(log.filter((l) => outcome.test(l))).toEqual([expect.stringMatching(/^\[export\] done in /)]);

    const probe = ffprobe(file);
    const video = probe.streams.find((s) => s.codec_type === "video");
    const audio = probe.streams.find((s) => s.codec_type === "audio");
    expect(video).toMatchObject({ codec_name: "h264", r_frame_rate: "60/1", nb_frames: "180" });
    expect(audio?.codec_name).toBe("aac");
    expect(Number(probe.format.duration)).toBeCloseTo(3, 1);

    // 0.8 s is half way through "HELLO": the sung part is red, the rest of the line still white, and both
    // sit on the same rows of the frame.
    const rgba = rawFrame(file, 48);
    const rows = (match: (r: number, g: number, b: number) => boolean) => {
      const found = new Set<number>();
      for (let i = 0; i < rgba.length; i += 4)
        if (match(rgba[i], rgba[i + 1], rgba[i + 2])) found.add(Math.floor(i / 4 / 1920));
      return [...found];
    };
    const red = rows((r, g, b) => r > 200 && g < 70 && b < 70);
    const white = rows((r, g, b) => r > 200 && g > 200 && b > 200);
    console.log(`[inpage] web build frame 48: red on ${red.length} rows, white on ${white.length} rows`);
    expect(red.length).toBeGreaterThan(20);
    const whiteRows = new Set(white);
    expect(red.filter((y) => whiteRows.has(y)).length).toBeGreaterThan(red.length * 0.8);
  });

  test("a cancelled export downloads nothing and ends as a cancel", { timeout: 300_000 }, async () => {
    webDownloads.length = 0;
    const from = webLog.length;
    const dialog = await openDialog();
    await dialog.getByRole("button", { name: "Export Video" }).click();
    await dialog.getByRole("button", { name: "Cancel Export" }).click();
    // A cancel, not a failure: the road's own outcome line, no download, no error line in the panel, no
    // error toast. A road that ignored the cancel would download first and then log "done".
    const log = await linesUntilOutcome(from);
    await expect
      .poll(() => web.locator('[data-export="header-button"]').textContent(), { timeout: 60_000 })
      .not.toContain("%");
    expect(log.filter((l) => outcome.test(l))).toEqual([expect.stringMatching(/^\[export\] cancelled in /)]);
    expect(webDownloads).toHaveLength(0);
    expect(await dialog.locator('[data-export="error"]').count()).toBe(0);
    expect(await web.locator('[data-toast-type="error"]').count()).toBe(0);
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
    const plan = await page.evaluate(([w, h, f, slanted]) => window.inpage.compositeFrame(w, h, f, slanted), [
      W,
      H,
      frame,
      italic,
    ] as const);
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
