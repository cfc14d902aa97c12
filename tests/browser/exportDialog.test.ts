// The export dialog in the web build: readiness of its buttons, the locked transparent format, the output
// row, and a subtitle saved as a download.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";

let browser: Browser;
let page: Page;

const line = (id: string, text: string, start: number | null, end: number | null, verse = false) => ({
  id,
  text,
  syllables: [{ id: `${id}s`, text, startTime: start, endTime: end }],
  startTime: start,
  endTime: end,
  isVerseStart: verse,
});

const project = (synced: boolean) =>
  JSON.stringify({
    version: "1.3",
    lines: [
      line("a", "Hello world", synced ? 1 : null, synced ? 2.5 : null, true),
      line("b", "Again", null, null),
    ],
    songMeta: { title: "", composer: "", note: "" },
  });

async function loadProject(json: string): Promise<void> {
  await page.locator('[data-header-menu="button"]').click();
  await page.locator('[data-project="file-input"]').setInputFiles({
    name: "song.json",
    mimeType: "application/json",
    buffer: Buffer.from(json),
  });
  await page.keyboard.press("Escape");
}

const button = (selector: string) => page.locator(selector);

beforeAll(async () => {
  browser = await launchChromium();
  page = await openEditor(browser, {
    context: { acceptDownloads: true },
    storage: { "mirolune-had-session": "0" },
  });
  await page.locator('[data-export="header-button"]').waitFor({ timeout: 20_000 });
});

afterAll(async () => {
  await browser.close();
});

test("without synced lines every export button is off and the warning shows", async () => {
  await loadProject(project(false));
  await button('[data-export="header-button"]').click();
  expect(await button('[data-export="start"]').isDisabled()).toBe(true);
  for (const format of ["ass", "lrc", "srt"]) {
    expect(await button(`[data-export-subtitle="${format}"]`).isDisabled()).toBe(true);
  }
  expect(await button('[data-export="not-ready"]').textContent()).toBe(
    "Please sync at least one word to enable export!",
  );
  // The web build: transparent output locked, the output row shown with the download note.
  expect(await button('[data-export-format="alpha"]').isDisabled()).toBe(true);
  expect(await button('[data-export="output-row"]').isVisible()).toBe(true);
  expect(await page.getByText("Files download to your browser's default download folder.").count()).toBe(1);
  await page.keyboard.press("Escape");
  await expect.poll(() => button('[data-export="modal"]').count()).toBe(0);
});

test("synced lines without media: subtitles save as downloads, the video stays off", async () => {
  await loadProject(project(true));
  await button('[data-export="header-button"]').click();
  expect(await button('[data-export="start"]').isDisabled()).toBe(true);
  expect(await button('[data-export="not-ready"]').count()).toBe(0);
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    button('[data-export-subtitle="srt"]').click(),
  ]);
  expect(download.suggestedFilename()).toBe("karaoke_subtitles.srt");
  const stream = await download.createReadStream();
  const chunks: Buffer[] = [];
  for await (const chunk of stream) chunks.push(chunk as Buffer);
  const text = Buffer.concat(chunks).toString("utf8");
  expect(text).toContain("00:00:01,000 --> 00:00:02,500");
  expect(text).toContain("Hello world");
  // The resolution note shows for the large sizes only.
  await button('[data-export="resolution"]').selectOption("4k");
  expect(await page.getByText("Higher resolutions take more time").count()).toBe(1);
  await button('[data-export="resolution"]').selectOption("auto");
  expect(await page.getByText("Higher resolutions take more time").count()).toBe(0);
});
