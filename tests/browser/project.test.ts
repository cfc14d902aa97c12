// The project file in Chromium on the web build, through the header menu: save (a download), start a new
// project, load it back with its media found again in the media cache; broken files leave the project as
// it was (the project saved again afterwards is the same file) and never break the editor; a pane that
// fails to draw leaves the rest of the editor working and the project savable.
import { readFileSync } from "node:fs";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";
import { monoWavBytes } from "./pages/wav";

let browser: Browser;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await context?.close();
  // A returning user: language chosen, tour seen.
  page = await openEditor(browser, {
    context: { acceptDownloads: true },
    onPage: (opened) => opened.on("pageerror", (error) => console.error("[page]", error)),
  });
  context = page.context();
});

const lineTexts = () => page.locator("[data-line-row] span.truncate").allTextContents();
const toastTexts = () => page.locator("[data-toast-type] p").allTextContents();

async function waitForToast(text: string) {
  await page.locator("[data-toast-type] p", { hasText: text }).first().waitFor({ timeout: 15_000 });
}

async function dismissToasts() {
  for (const close of await page.locator("[data-toast-type] button").all()) await close.click();
}

async function menuEntry(selector: string) {
  if (!(await page.locator('[data-header-menu="list"]').isVisible()))
    await page.locator('[data-header-menu="button"]').click();
  return page.locator(selector);
}

async function typeLyrics(text: string) {
  await page.locator("textarea").fill(text);
  await page.getByRole("button", { name: "Confirm Lyrics" }).click();
  await page.locator("[data-line-row]").first().waitFor();
}

async function saveProject(): Promise<string> {
  const download = page.waitForEvent("download");
  await (await menuEntry('[data-project="save"]')).click();
  const file = await download;
  expect(file.suggestedFilename()).toBe("mirolune_project.json");
  await waitForToast("Project saved successfully!");
  await dismissToasts();
  return readFileSync(await file.path(), "utf8");
}

async function loadProjectText(text: string, name = "project.json") {
  await (await menuEntry('[data-project="file-input"]')).setInputFiles({
    name,
    mimeType: "application/json",
    buffer: Buffer.from(text),
  });
}

// A project of one synced line from `start` to `end` seconds.
function syncedProject(start: number, end: number, fields: Record<string, unknown> = {}) {
  const mid = (start + end) / 2;
  return JSON.stringify({
    version: "1.3",
    lyricsInput: "only line",
    lines: [
      {
        id: "l1",
        text: "only line",
        syllables: [
          { id: "s1", text: "only", startTime: start, endTime: mid },
          { id: "s2", text: "line", startTime: mid, endTime: end },
        ],
        startTime: start,
        endTime: end,
        isVerseStart: false,
      },
    ],
    ...fields,
  });
}

// Every pane is on screen and none shows a drawing fault.
async function expectEditorDrawn() {
  expect(
    await page.locator("[data-pane]").evaluateAll((panes) => panes.map((p) => p.getAttribute("data-pane"))),
  ).toEqual(["lyrics", "preview", "style", "timeline"]);
  expect(await page.locator("[data-pane-error]").count()).toBe(0);
}

async function waveformPainted(type: string): Promise<boolean> {
  return page.evaluate((lane) => {
    const canvas = document.querySelector(
      `[data-track-lane="${lane}"] canvas[data-waveform]`,
    ) as HTMLCanvasElement | null;
    if (!canvas || canvas.width === 0 || canvas.height === 0) return false;
    const pixels = canvas.getContext("2d")?.getImageData(0, 0, canvas.width, canvas.height).data ?? [];
    let painted = 0;
    for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) painted += 1;
    return painted > 50;
  }, type);
}

describe("project file", () => {
  test("save, start a new project, load it back: the same confirmed lines and the media from the cache", async () => {
    await page.locator('[data-tour-target="import-media"]').click();
    await page.locator('[data-media="file-input"]').setInputFiles({
      name: "tone.wav",
      mimeType: "audio/wav",
      buffer: Buffer.from(monoWavBytes(3, 8000, (i) => Math.sin(i / 3) * 4000)),
    });
    await page.locator('[data-media="badge"]', { hasText: "1" }).waitFor();
    await page.keyboard.press("Escape");
    await typeLyrics("first line here\nsecond line\n\nthird after a break");
    // The song's title and composer, typed in the style panel's Intro tab.
    await page.locator('[data-pane="style"]').getByRole("tab", { name: "Intro" }).click();
    await page.getByRole("textbox", { name: "Song Title", exact: true }).fill("Tone");
    await page.getByRole("textbox", { name: "Composer", exact: true }).fill("Test");
    const before = await lineTexts();
    expect(before).toEqual(["first line here", "second line", "third after a break"]);

    const saved = await saveProject();
    const file = JSON.parse(saved);
    expect(file.media.tracks.map((t: { name: string; type: string }) => [t.name, t.type])).toEqual([
      ["tone.wav", "audio"],
    ]);
    expect(file.lines.map((l: { text: string }) => l.text)).toEqual(before);
    expect(file.songMeta).toEqual({ title: "Tone", composer: "Test", note: "" });

    await menuEntry('[data-header-menu="list"]');
    await page.getByRole("menuitem", { name: "New Project" }).click();
    await page.locator('[data-new-project="confirm"]').click();
    await page.locator("textarea").waitFor();
    expect(await page.locator("textarea").inputValue()).toBe("");
    await page.locator('[data-media="badge"]').waitFor({ state: "detached" });

    await loadProjectText(saved);
    await waitForToast("Project loaded successfully!");
    await page.locator("[data-line-row]").first().waitFor();
    expect(await lineTexts()).toEqual(before);
    await page.locator('[data-media="badge"]', { hasText: "1" }).waitFor();
    // the restored track is analysed again: its waveform is drawn
    await page.waitForFunction(
      () => {
        const canvas = document.querySelector(
          '[data-track-lane="audio"] canvas[data-waveform]',
        ) as HTMLCanvasElement | null;
        return canvas !== null && canvas.width > 0;
      },
      undefined,
      { timeout: 20_000 },
    );
    await expect.poll(() => waveformPainted("audio"), { timeout: 20_000 }).toBe(true);
    await dismissToasts();
    expect(JSON.parse(await saveProject())).toEqual(file);
  });

  test("a file naming media the cache lacks loads the rest and lists the missing names", async () => {
    const text = syncedProject(1, 2, {
      media: {
        tracks: [
          { name: "never-added.mp3", type: "audio", offset: 0, duration: 10, originalOffset: 0, volume: 1 },
        ],
        bgImageName: null,
      },
    });
    await loadProjectText(text);
    await waitForToast("Project loaded, but some media files could not be restored. Please re-add them:");
    expect(await page.locator("[data-toast-type]").first().textContent()).toContain("never-added.mp3");
    expect(await lineTexts()).toEqual(["only line"]);
  });

  test.each([
    ["a malformed file", "{ this is not json", "Could not read the JSON project file."],
    [
      "a file without lines",
      JSON.stringify({ version: "1.3", lyricsInput: "x" }),
      "The JSON file structure is invalid for MiroLune.",
    ],
    [
      "a file whose lines are not line records",
      JSON.stringify({ lines: [{ text: 5 }] }),
      "The JSON file structure is invalid for MiroLune.",
    ],
    // times no song reaches: the timeline would need an element per second of them
    [
      "a syllable ending at 1e12 s",
      syncedProject(1, 1e12),
      "The JSON file structure is invalid for MiroLune.",
    ],
    ["a line starting before 0", syncedProject(-3, 2), "The JSON file structure is invalid for MiroLune."],
    [
      "a track placed at 1e12 s",
      syncedProject(1, 2, {
        media: {
          tracks: [
            { name: "far.mp3", type: "audio", offset: 1e12, duration: 10, originalOffset: 0, volume: 1 },
          ],
        },
      }),
      "The JSON file structure is invalid for MiroLune.",
    ],
  ])("%s shows its error and leaves the project as it was", async (_case, text, message) => {
    await typeLyrics("keep this line\nand this one");
    const before = await saveProject();
    await loadProjectText(text);
    await waitForToast(message);
    expect(await toastTexts()).toEqual([message]);
    await dismissToasts();
    expect(await lineTexts()).toEqual(["keep this line", "and this one"]);
    await expectEditorDrawn();
    expect(await saveProject()).toBe(before);
  });

  test("style numbers beyond their controls load brought into range and the preview draws", async () => {
    const style = { countdownDuration: 1e9, countdownStyle: "dots", fontSize: 1e6, positionY: -1e9 };
    await loadProjectText(syncedProject(5, 8, { styleConfig: style }));
    await waitForToast("Project loaded successfully!");
    await dismissToasts();
    await expectEditorDrawn();
    // the countdown before the line is drawn as a minute of dots at most
    expect(await page.locator('[data-preview-el^="countdown-dot-"]').count()).toBeLessThanOrEqual(60);
    const saved = JSON.parse(await saveProject()).styleConfig;
    expect([saved.countdownDuration, saved.fontSize, saved.positionY]).toEqual([60, 100, -50]);
  });
});

describe("a pane that fails to draw", () => {
  // The browser refuses arrays beyond `__arrayLimit` elements built from a length, as it does for
  // 2^32, so that the timeline's grid (an element per five seconds) fails to draw for an ordinary song.
  async function openWithArrayLimit() {
    await context?.close();
    page = await openEditor(browser, {
      context: { acceptDownloads: true },
      prepare: async (ctx) => {
        await ctx.addInitScript(() => {
          const limited = window as unknown as { __arrayLimit: number };
          limited.__arrayLimit = Number.POSITIVE_INFINITY;
          const from = Array.from;
          Array.from = function (this: unknown, source: unknown, ...rest: unknown[]) {
            const length = (source as { length?: unknown } | null)?.length;
            if (
              typeof length === "number" &&
              !(Symbol.iterator in Object(source)) &&
              length > limited.__arrayLimit
            )
              throw new RangeError("Invalid array length");
            return (from as (...a: unknown[]) => unknown).call(this, source, ...rest);
          } as typeof Array.from;
        });
      },
    });
    context = page.context();
  }

  test("the timeline shows its notice, the other panes work, the project saves, and trying again draws it", async () => {
    await openWithArrayLimit();
    await page.evaluate(() => {
      (window as unknown as { __arrayLimit: number }).__arrayLimit = 20;
    });
    await loadProjectText(syncedProject(10, 150));
    const notice = page.locator('[data-pane="timeline"] [data-pane-error="timeline"]');
    await notice.waitFor();
    expect(await notice.textContent()).toContain("This part of the editor could not be shown.");
    expect(await page.locator("[data-pane-error]").count()).toBe(1);
    await waitForToast("Project loaded successfully!");
    await dismissToasts();

    // the lyrics, the style panel and the preview still answer
    expect(await lineTexts()).toEqual(["only line"]);
    await page.locator('[data-pane="style"]').getByRole("tab", { name: "Intro" }).click();
    await page.getByRole("textbox", { name: "Song Title", exact: true }).fill("Still saved");
    expect(await page.locator('[data-pane="preview"] [data-preview-el="canvas-player"]').count()).toBe(1);
    const saved = JSON.parse(await saveProject());
    expect([saved.lines[0].text, saved.lines[0].endTime, saved.songMeta.title]).toEqual([
      "only line",
      150,
      "Still saved",
    ]);

    await page.evaluate(() => {
      (window as unknown as { __arrayLimit: number }).__arrayLimit = Number.POSITIVE_INFINITY;
    });
    await notice.getByRole("button", { name: "Try again" }).click();
    await notice.waitFor({ state: "detached" });
    await expectEditorDrawn();
  });
});
