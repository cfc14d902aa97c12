// The onboarding tour in the web build: above the first-run language picker, the progress text on step 2,
// and a skip that keeps it away for good.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium, webBuildUrl } from "./chromium";
import { holdOutsideRequests } from "./outsideRequests";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test("a first visit shows the tour above the language picker; skipping on step 2 stores 1 for good", async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await holdOutsideRequests(context);
  await context.addInitScript(() => localStorage.setItem("mirolune-had-session", "0"));
  const page = await context.newPage();
  await page.goto(`${webBuildUrl()}/app.html`);

  const tooltip = page.getByRole("alertdialog");
  await expect(tooltip.getByText("Import your media").textContent({ timeout: 20_000 })).resolves.toBe(
    "Import your media",
  );
  await page.getByRole("dialog").getByText("Choose a language").waitFor();
  // The card lies above the picker: the point at its centre belongs to the tour.
  const onTop = await tooltip.evaluate((card) => {
    const box = card.getBoundingClientRect();
    const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return hit !== null && card.contains(hit);
  });
  expect(onTop).toBe(true);

  await tooltip.getByRole("button", { name: "Next (1 of 4)" }).click();
  await tooltip.getByText("Add your lyrics").waitFor();
  expect(await tooltip.getByRole("button", { name: "Next (2 of 4)" }).count()).toBe(1);
  expect(await page.evaluate(() => localStorage.getItem("mirolune-onboarding-tour-seen"))).toBeNull();
  await tooltip.getByRole("button", { name: "Skip" }).click();
  await tooltip.waitFor({ state: "detached" });
  expect(await page.evaluate(() => localStorage.getItem("mirolune-onboarding-tour-seen"))).toBe("1");

  await page.evaluate(() => localStorage.setItem("mirolune-lang", "ja"));
  await page.reload();
  await page.locator("header").waitFor();
  await page.waitForTimeout(1500);
  expect(await page.getByRole("alertdialog").count()).toBe(0);

  // Clearing the storage brings it back.
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.getByRole("alertdialog").getByText("Import your media").waitFor({ timeout: 20_000 });
  await context.close();
});
