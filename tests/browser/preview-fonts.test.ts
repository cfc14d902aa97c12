// Fonts in the web build: the picker offers the six built-in families and nothing else, the upload is off,
// no host call is made, and choosing a family redraws the preview's lyrics in it at once.
import type { Browser, BrowserContext } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// In the website the bridge's invokeCommand has no host to ask and rejects at once, a rejection that a
// caller may swallow. The served bundle is rewritten so that this branch also records the call's stack in
// the page: every host call the website makes is seen, answered or not.
const BRIDGE_REJECTION = /([`"'])the desktop bridge is not available\1/;

async function spyOnHostCalls(context: BrowserContext): Promise<{ armed: () => boolean }> {
  let armed = false;
  await context.route(/\/assets\/.*\.js$/, async (route) => {
    const response = await route.fetch();
    const body = await response.text();
    if (!BRIDGE_REJECTION.test(body)) return route.fulfill({ response });
    armed = true;
    await route.fulfill({
      response,
      body: body.replace(
        BRIDGE_REJECTION,
        (text) => `((globalThis.__hostCalls ??= []).push(new Error().stack), ${text})`,
      ),
    });
  });
  return { armed: () => armed };
}

test("the web build lists only the six built-in fonts, makes no host call, and the preview follows the choice", async () => {
  let spy: { armed: () => boolean } | undefined;
  const page = await openEditor(browser, {
    prepare: async (context) => {
      spy = await spyOnHostCalls(context);
    },
  });
  const hostCalls = () =>
    page.evaluate(() => (globalThis as unknown as { __hostCalls?: string[] }).__hostCalls ?? []);
  expect(spy?.armed()).toBe(true);
  const errors: string[] = [];
  page.on("console", (message) => {
    if (message.type() === "error" && /font/i.test(message.text())) errors.push(message.text());
  });

  await page.locator('[data-pane="lyrics"] textarea').fill("Font test line\nanother line");
  await page.getByRole("button", { name: "Confirm Lyrics" }).click();
  await page.locator('[data-preview-el="lyric-row-top"]').waitFor();

  await page.getByRole("tab", { name: "Text" }).click();
  const picker = page.locator("[data-font-picker]");
  await picker.locator("> button").click();
  const options = await picker
    .locator("[data-font-option]")
    .evaluateAll((rows) => rows.map((r) => [r.getAttribute("data-font-option"), r.textContent]));
  expect(options).toEqual([
    ["system-ui", "System"],
    ["Montserrat", "Montserrat (Whyte)"],
    ["Space Mono", "Space Mono (Whyte Mono)"],
    ["Playfair Display", "Playfair Display (GrandSlang)"],
    ["Arial", "Arial"],
    ["Courier New", "Courier"],
  ]);
  expect(await picker.getByText("My Fonts", { exact: false }).count()).toBe(0);
  // Found by its text: in the website it sits inside the inert desktop-only wrapper, hidden from roles.
  expect(await page.locator("button", { hasText: "Upload Font" }).isDisabled()).toBe(true);

  const lineFont = () =>
    page
      .locator('[data-preview-el="lyric-row-top"] [data-preview-el^="lyric-"][style*="font-size"]')
      .first()
      .evaluate((el) => getComputedStyle(el).fontFamily);
  expect(await lineFont()).toBe("system-ui");
  await picker.locator('[data-font-option="Playfair Display"]').click();
  expect(await lineFont()).toBe('"Playfair Display"');
  expect(await picker.locator("[data-font-current]").textContent()).toBe("Playfair Display (GrandSlang)");
  // The bundled face is really used, offline.
  await page.waitForFunction(() => document.fonts.check('16px "Playfair Display"'));

  expect(await hostCalls()).toEqual([]);
  expect(errors).toEqual([]);
  await page.context().close();
});
