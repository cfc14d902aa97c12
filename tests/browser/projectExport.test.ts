// Export Video pressed while a project file is being loaded, in Chromium on the web build: the project's
// media (an H.264/AAC video of several MB and an AAC sound, from the media cache) are being replaced, and the
// export must neither read the revoked addresses of the old ones nor a half-restored project: pressed at
// the very moment the file is chosen it does not start, and pressed as soon as it can be, it exports the
// loaded project.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Download, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";

let browser: Browser;
let page: Page;
let dir: string;

const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);

const line = (id: string, text: string, start: number, end: number) => ({
  id,
  text,
  syllables: [{ id: `${id}s`, text, startTime: start, endTime: end }],
  startTime: start,
  endTime: end,
  isVerseStart: true,
});

const track = (name: string, type: "audio" | "video", duration: number) => ({
  name,
  type,
  offset: 0,
  duration,
  originalOffset: 0,
  volume: 1,
});

// The project open before: the short sound alone, so a 16:9 frame of 0.15 s.
const before = JSON.stringify({
  version: "1.3",
  lines: [line("a", "Before", 0.02, 0.1)],
  media: { tracks: [track("short.m4a", "audio", 0.15)], bgImageName: null },
});

// The project chosen: the sound first, then the 32:9 video of 0.25 s, which becomes the background; while
// the video is still being restored the sound alone is a project that could be exported.
const chosen = JSON.stringify({
  version: "1.3",
  lines: [line("b", "Chosen", 0.05, 0.2)],
  media: { tracks: [track("short.m4a", "audio", 0.15), track("song.mp4", "video", 0.25)], bgImageName: null },
});

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "mirolune-project-export-"));
  // Noise, so that the video is several MB and takes a while to read back from the media cache.
  ffmpeg(
    ...["-f", "lavfi", "-i", "color=c=gray:s=1920x540:r=30:d=0.25,noise=alls=80:allf=t"],
    ...["-f", "lavfi", "-i", "sine=f=440:d=0.25"],
    ...["-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"],
    join(dir, "song.mp4"),
  );
  ffmpeg("-f", "lavfi", "-i", "sine=f=660:d=0.15", "-c:a", "aac", join(dir, "short.m4a"));
  expect(readFileSync(join(dir, "song.mp4")).length).toBeGreaterThan(3_000_000);

  browser = await launchChromium();
  page = await openEditor(browser, { onPage: (p) => p.on("pageerror", (e) => console.error("[page]", e)) });
  page.on("console", (m) => {
    if (m.text().startsWith("Video export failed")) console.log(`[page] ${m.text()}`);
  });
  // Both files go into the media cache, where the projects find them.
  await page.locator('[data-tour-target="import-media"]').click();
  for (const [name, mimeType, count] of [
    ["song.mp4", "video/mp4", "1"],
    ["short.m4a", "audio/mp4", "2"],
  ]) {
    await page
      .locator('[data-media="file-input"]')
      .setInputFiles({ name, mimeType, buffer: readFileSync(join(dir, name)) });
    await page.locator('[data-media="badge"]', { hasText: count }).waitFor({ timeout: 20_000 });
  }
  await page.keyboard.press("Escape");
}, 240_000);

afterAll(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

async function dismissToasts() {
  const close = page.locator("[data-toast-type] button");
  // A toast may end on its own between the count and the click.
  while ((await close.count()) > 0)
    await close
      .first()
      .click({ timeout: 5_000 })
      .catch(() => {});
}

async function openMenu() {
  if (!(await page.locator('[data-header-menu="list"]').isVisible()))
    await page.locator('[data-header-menu="button"]').click();
}

// Loads the project open before and waits until it is whole.
async function loadBefore() {
  // What an earlier case may have left open.
  if (await page.getByRole("dialog").isVisible()) {
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
  }
  await openMenu();
  await page.locator('[data-project="file-input"]').setInputFiles({
    name: "before.json",
    mimeType: "application/json",
    buffer: Buffer.from(before),
  });
  await page.locator("[data-toast-type]", { hasText: "Project loaded successfully!" }).waitFor();
  await dismissToasts();
}

const exportDialog = async () => {
  const dialog = page.getByRole("dialog");
  if (!(await dialog.isVisible())) await page.locator('[data-export="header-button"]').click();
  await dialog.waitFor();
  return dialog;
};

// The first thing the export ends with: a download, or the panel's failure line.
async function exportOutcome(): Promise<Download | "failed"> {
  const download = page.waitForEvent("download", { timeout: 300_000 });
  const failed = page
    .locator('[data-export="error"]')
    .waitFor({ timeout: 300_000 })
    .then(() => "failed" as const);
  download.catch(() => {});
  failed.catch(() => {});
  return Promise.race([download, failed]);
}

// From the choice of the project file on, notes every state of the page in which Export Video could be
// pressed while the lines of the project open before are still shown, that is before the load has ended.
function watchExportButton() {
  const watch = window as unknown as { pressableEarly: string[]; stopWatching?: () => void };
  watch.stopWatching?.();
  watch.pressableEarly = [];
  let chosen = false;
  const onChange = (event: Event) => {
    if ((event.target as Element).matches('[data-project="file-input"]')) chosen = true;
  };
  const observer = new MutationObserver(() => {
    const start = document.querySelector('[data-export="start"]') as HTMLButtonElement | null;
    const rows = [...document.querySelectorAll("[data-line-row]")].map((row) => row.textContent ?? "");
    if (chosen && start && !start.disabled && rows.some((row) => row.includes("Before")))
      watch.pressableEarly.push(rows.join(" | "));
  });
  // Captured ahead of the page's own handler of the choice.
  document.addEventListener("change", onChange, true);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  watch.stopWatching = () => {
    observer.disconnect();
    document.removeEventListener("change", onChange, true);
  };
}

// How the project is chosen, with the export dialog open: as a file dialog hands it over, or with Export
// Video pressed in the very moment of the choice, before anything of the load can have run.
const choices = {
  "with the dialog open": async () => {
    await page.locator('[data-project="file-input"]').setInputFiles({
      name: "chosen.json",
      mimeType: "application/json",
      buffer: Buffer.from(chosen),
    });
  },
  "with Export Video pressed at once": async () => {
    await page.evaluate((text) => {
      const input = document.querySelector('[data-project="file-input"]') as HTMLInputElement;
      const files = new DataTransfer();
      files.items.add(new File([text], "chosen.json", { type: "application/json" }));
      input.files = files.files;
      input.dispatchEvent(new Event("change", { bubbles: true }));
      (document.querySelector('[data-export="start"]') as HTMLButtonElement).click();
    }, chosen);
  },
};

test.each(Object.keys(choices) as (keyof typeof choices)[])(
  "a project chosen %s, then Export Video pressed as soon as it can be: the loaded project's video",
  async (how) => {
    await loadBefore();
    const dialog = await exportDialog();
    // Opened by a click event alone: the export dialog closes on a pointer press outside it.
    await page.evaluate(() => (document.querySelector('[data-header-menu="button"]') as HTMLElement).click());
    await page.locator('[data-project="file-input"]').waitFor({ state: "attached" });
    expect(await page.locator('[data-export="start"]').isEnabled()).toBe(true);
    await page.evaluate(watchExportButton);
    const outcome = exportOutcome();
    await choices[how]();
    await dialog.getByRole("button", { name: "Export Video" }).click({ timeout: 120_000 });
    const download = await outcome;
    expect(download).not.toBe("failed");
    expect(
      await page.evaluate(() => (window as unknown as { pressableEarly: string[] }).pressableEarly),
    ).toEqual([]);
    if (download === "failed") return;
    const file = join(dir, "export.mp4");
    await download.saveAs(file);
    expect(await page.locator('[data-toast-type="error"]').count()).toBe(0);
    expect(await page.locator('[data-export="error"]').count()).toBe(0);

    // The loaded project's length and frame: 0.25 s over the 32:9 video, with sound.
    const probe = JSON.parse(
      execFileSync("ffprobe", [
        ...["-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height:format=duration"],
        ...["-of", "json", file],
      ]).toString(),
    ) as { streams: Record<string, string | number>[]; format: { duration: string } };
    expect(probe.streams.map((s) => [s.codec_type, s.codec_name])).toEqual([
      ["video", "h264"],
      ["audio", "aac"],
    ]);
    expect([probe.streams[0].width, probe.streams[0].height]).toEqual([1920, 540]);
    expect(Number(probe.format.duration)).toBeCloseTo(0.25, 1);

    await page.locator('[data-export="start"]').waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await dismissToasts();
  },
  420_000,
);
