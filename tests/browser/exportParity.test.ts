// The sprite road against the renderer in Chromium: the planner's sprites composited with the host's rule
// and laid over the background, compared with renderFrame at the same time over the lyric boxes.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";
import type { Scenario } from "./pages/export/parity";

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(`${baseUrl()}/tests/browser/pages/export/parity.html`);
  await page.waitForFunction(() => window.parityReady !== undefined);
  await page.evaluate(() => window.parityReady);
});

afterAll(async () => {
  await browser.close();
});

// Each bitmap sits on whole pixels (x and y rounded), up to half a pixel from where the renderer draws the
// same text, and a fading line is faded as one group instead of outline and fill apart: glyph edges and
// overlaps differ, glyph bodies do not. So beside the mean |Δ| per channel (below 3) and the share of pixels
// off by more than 64 (below 1 %), the bound that catches a misplaced sweep or box counts pixels that no
// reference pixel within one pixel matches to 48 in every channel: below 0.25 % of the box pixels.
const MEAN_BOUND = 3;
const OVER64_BOUND = 0.01;
const UNMATCHED_SHARE = 0.0025;

const scenarios: [string, Scenario][] = [
  ["mid-sweep, outline, shadow and feather", { style: {}, time: 1.75 }],
  ["second row sung, first row done", { style: {}, time: 4.4 }],
  [
    "italic with a translation below",
    { style: { italic: true, sweepFeather: 6 }, time: 2.5, bilingual: true },
  ],
  ["one row, fading out", { style: { layoutMode: "one-row", alignment: "center" }, time: 5.1 }],
];

test.each(scenarios)("%s", async (name, scenario) => {
  const r = await page.evaluate((s) => window.parity.run(s), scenario);
  console.log(
    `[parity] ${name}: ${r.pixels} px over ${r.sprites} sprites, mean |Δ| ${r.meanAbs.toFixed(3)}, ` +
      `>16: ${(r.over16 * 100).toFixed(2)} %, >64: ${(r.over64 * 100).toFixed(2)} %, max ${r.maxAbs}, ` +
      `unmatched within 1 px: ${r.unmatched}`,
  );
  expect(r.pixels).toBeGreaterThan(100000);
  expect(r.meanAbs).toBeLessThan(MEAN_BOUND);
  expect(r.over64).toBeLessThan(OVER64_BOUND);
  expect(r.unmatched / r.pixels).toBeLessThan(UNMATCHED_SHARE);
});

test("the bound rejects a sweep a quarter of a second off", async () => {
  const r = await page.evaluate((s) => window.parity.run(s), { style: {}, time: 1.75, renderShift: 0.25 });
  console.log(
    `[parity] control, reference 0.25 s later: mean |Δ| ${r.meanAbs.toFixed(3)}, ` +
      `>64: ${(r.over64 * 100).toFixed(2)} %, unmatched within 1 px: ${r.unmatched}`,
  );
  expect(r.unmatched / r.pixels).toBeGreaterThan(UNMATCHED_SHARE);
});
