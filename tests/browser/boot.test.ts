import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser.close();
});

test("app.html paints black before the scripts run and has one root element", async () => {
  const page = await browser.newPage();
  await page.goto(`${baseUrl()}/page/app.html`);
  const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(bg).toBe("rgb(0, 0, 0)");
  expect(await page.locator("#root").count()).toBe(1);
  await page.close();
});
