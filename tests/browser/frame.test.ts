// The page frame as a new user meets it: the first-run language picker, the switch to Japanese that
// survives a reload, and the editor frame with its resizable panes.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchChromium, launchPersistent, webBuildUrl } from "./chromium";

const JA_TITLE = "MiroLune — カラオケ動画メーカー＆歌詞同期エディター";
const EN_TITLE = "MiroLune — Karaoke Video Maker & Lyric Sync Editor";

// The web build, served as a new user gets it.
function appUrl(): string {
  return `${webBuildUrl()}/app.html`;
}

/** The guided tour is dismissed: these tests are about the frame under it. */
async function skipTour(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => localStorage.setItem("mirolune-onboarding-tour-seen", "1"));
}

/** Opens the app and waits for the editor's header. */
async function openApp(page: Page): Promise<void> {
  await page.goto(appUrl());
  await page.locator("header").waitFor({ timeout: 20_000 });
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

describe("language choice", () => {
  test("a first start shows the picker above the editor; a dismissal brings it back at the next load", async () => {
    const context = await browser.newContext();
    await skipTour(context);
    const page = await context.newPage();
    await openApp(page);
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByRole("heading").textContent()).resolves.toBe("Choose a language");
    expect(
      await dialog
        .locator("[data-language]")
        .evaluateAll((rows) => rows.map((r) => r.getAttribute("data-language"))),
    ).toEqual(["en", "vi", "ja", "ko", "zh_TW", "zh_CN", "es", "pt_PT", "pt_BR", "ru"]);
    expect(await page.title()).toBe(EN_TITLE);

    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await page.evaluate(() => localStorage.getItem("mirolune-lang"))).toBeNull();
    await openApp(page);
    await page.getByRole("dialog").waitFor();
    await context.close();
  });

  test("choosing Japanese switches the texts and the title at once and survives a reload", async () => {
    const { context, close } = await launchPersistent();
    try {
      await skipTour(context);
      const page = await context.newPage();
      await openApp(page);
      await page.locator('[data-language="ja"]').click();
      await page.getByRole("dialog").waitFor({ state: "detached" });
      expect(await page.title()).toBe(JA_TITLE);
      await expect(page.locator("header").textContent()).resolves.toContain("元に戻す");
      expect(await page.locator('meta[name="description"]').getAttribute("content")).toContain(
        "カラオケ動画",
      );

      await page.reload();
      await page.locator("header").waitFor();
      expect(await page.title()).toBe(JA_TITLE);
      await expect(page.locator("header").textContent()).resolves.toContain("やり直し");
      expect(await page.getByRole("dialog").count()).toBe(0);
    } finally {
      await close();
    }
  });
});

describe("editor frame", () => {
  async function box(page: Page, selector: string) {
    const b = await page.locator(selector).boundingBox();
    if (!b) throw new Error(`${selector} is not shown`);
    return b;
  }

  test("fills the window, and the panes resize by dragging their handles and keep their sizes", async () => {
    const { context, close } = await launchPersistent();
    try {
      await skipTour(context);
      const page = await context.newPage();
      await page.setViewportSize({ width: 1440, height: 900 });
      await page.goto(appUrl());
      await page.evaluate(() => localStorage.setItem("mirolune-lang", "en"));
      await openApp(page);

      const frame = await box(page, "#root > div");
      expect(frame).toEqual({ x: 0, y: 0, width: 1440, height: 900 });
      expect((await box(page, "header")).height).toBe(56);
      expect((await box(page, '[data-pane="lyrics"]')).width).toBe(400);
      expect((await box(page, '[data-pane="style"]')).width).toBe(400);
      const timeline = await box(page, '[data-pane="timeline"]');
      expect([timeline.y + timeline.height, timeline.height]).toEqual([900, 500]);
      // The centre takes what is left between the two 400 px panes.
      expect((await box(page, '[data-pane="preview"]')).width).toBe(640);

      const drag = async (selector: string, to: { x: number; y: number }) => {
        const h = await box(page, selector);
        await page.mouse.move(h.x + h.width / 2, h.y + h.height / 2);
        await page.mouse.down();
        await page.mouse.move(to.x, to.y, { steps: 5 });
        await page.mouse.up();
      };
      await drag('[data-resize-handle="vertical"] >> nth=0', { x: 520, y: 200 });
      await drag('[data-resize-handle="vertical"] >> nth=1', { x: 1440 - 380, y: 200 });
      await drag('[data-resize-handle="horizontal"]', { x: 700, y: 900 - 300 });

      expect((await box(page, '[data-pane="lyrics"]')).width).toBe(520);
      expect((await box(page, '[data-pane="style"]')).width).toBe(380);
      expect((await box(page, '[data-pane="timeline"]')).height).toBe(300);
      expect(
        await page.evaluate(() =>
          ["left", "right", "timeline"].map((k) => localStorage.getItem(`mirolune-layout-${k}`)),
        ),
      ).toEqual(["520", "380", "300"]);

      // Dragging past the bounds stops at them.
      await drag('[data-resize-handle="vertical"] >> nth=0', { x: 2, y: 200 });
      expect((await box(page, '[data-pane="lyrics"]')).width).toBe(350);

      await page.reload();
      await page.locator("header").waitFor();
      expect((await box(page, '[data-pane="lyrics"]')).width).toBe(350);
      expect((await box(page, '[data-pane="style"]')).width).toBe(380);
      expect((await box(page, '[data-pane="timeline"]')).height).toBe(300);

      // Both side panes at their widest leave the centre no width, and the row cuts off the rest.
      await page.evaluate(() => {
        localStorage.setItem("mirolune-layout-left", "1000");
        localStorage.setItem("mirolune-layout-right", "1000");
      });
      await page.reload();
      await page.locator("header").waitFor();
      // What remains of the centre is its 24 px padding on each side.
      expect((await box(page, '[data-pane="preview"]')).width).toBe(48);
      const right = await box(page, '[data-pane="style"]');
      expect([right.x, right.width]).toEqual([1048, 1000]);
      expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBe(1440);
    } finally {
      await close();
    }
  });
});
