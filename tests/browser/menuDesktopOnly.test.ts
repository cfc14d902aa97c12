// The website shows the desktop program's own features inert, each with the download offer: the YouTube
// import, the font upload button and the export's output-folder row.
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";
import { holdOutsideRequests } from "./outsideRequests";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// Pointer and keyboard reach nothing inside; the box itself takes focus and offers the download on hover.
async function expectInert(page: Page, wrapper: Locator, inner: Locator): Promise<void> {
  expect(await wrapper.getAttribute("tabindex")).toBe("0");
  expect(await inner.evaluate((el) => el.closest("[inert]") !== null)).toBe(true);
  expect(await inner.evaluate((el) => el.closest('[aria-hidden="true"]') !== null)).toBe(true);
  const box = await inner.boundingBox();
  if (!box) throw new Error("the wrapped feature is not shown");
  const hit = await page.evaluate(
    ([x, y]) => document.elementFromPoint(x, y)?.closest("[data-desktop-only]") !== null,
    [box.x + box.width / 2, box.y + box.height / 2],
  );
  expect(hit).toBe(true);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const tooltip = page.getByRole("tooltip");
  await tooltip.waitFor();
  expect(await tooltip.textContent()).toContain("Desktop app only.");
  expect(await tooltip.getByRole("link", { name: "Download to unlock" }).getAttribute("href")).toMatch(
    /mirolune_1\.3\.0_amd64\.AppImage$/,
  );
  await page.mouse.move(0, 0);
  await tooltip.waitFor({ state: "detached" });
}

test("YouTube import, font upload and output folder are inert and offer the download", async () => {
  const page = await openEditor(browser, {
    storage: { "mirolune-had-session": "0" },
    prepare: async (context) => {
      await holdOutsideRequests(context);
    },
  });
  const context = page.context();

  // Found by text: hidden from assistive technology, the button has no role to find it by.
  await page.locator('[data-pane="style"]').getByRole("tab", { name: "Text" }).click();
  const upload = page.locator("button", { hasText: "Upload Font" });
  await expectInert(page, page.locator("[data-desktop-only]").filter({ has: upload }), upload);

  await page.locator('[data-tour-target="import-media"]').click();
  const youtube = page.locator('[data-youtube="section"]');
  await expectInert(page, page.locator("[data-desktop-only]").filter({ has: youtube }), youtube);
  await page.getByPlaceholder("Paste a YouTube link...").click({ force: true });
  expect(await page.evaluate(() => document.activeElement?.tagName)).not.toBe("INPUT");
  await page.keyboard.press("Escape");

  await page.locator('[data-tour-target="export"]').click();
  const row = page.locator('[data-export="output-row"]');
  await expectInert(page, page.locator("[data-desktop-only]").filter({ has: row }), row);
  await context.close();
});
