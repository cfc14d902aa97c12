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

test("app.html paints black with no margin before any script or stylesheet, and has one empty root", async () => {
  const page = await browser.newPage();
  // Hold back the page script (and with it the stylesheet it brings): only the page's own markup applies.
  await page.route("**/frame/main.tsx", (route) => route.abort());
  await page.goto(`${baseUrl()}/page/app.html`);
  const look = await page.evaluate(() =>
    [document.documentElement, document.body].map((el) => {
      const style = getComputedStyle(el);
      return [style.backgroundColor, style.marginTop, style.marginLeft];
    }),
  );
  expect(look).toEqual([
    ["rgb(0, 0, 0)", "0px", "0px"],
    ["rgb(0, 0, 0)", "0px", "0px"],
  ]);
  expect(await page.locator("#root").evaluateAll((roots) => roots.map((r) => r.childElementCount))).toEqual([
    0,
  ]);
  await page.close();
});
