// The onboarding tour in the web build: it waits for the first-run language choice, speaks the chosen
// language, shows its progress on step 2, and a skip keeps it away for good.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium, webBuildUrl } from "./chromium";
import { nextFrames } from "./editorPage";
import { holdOutsideRequests } from "./outsideRequests";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

test("a first visit asks for the language first; the tour follows in the chosen language, and a skip on step 2 stores 1 for good", async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await holdOutsideRequests(context);
  await context.addInitScript(() => localStorage.setItem("mirolune-had-session", "0"));
  const page = await context.newPage();
  const tourChunk = page.waitForResponse((r) => /\/OnboardingTour-[^/]*\.js$/.test(r.url()), {
    timeout: 30_000,
  });
  await page.goto(`${webBuildUrl()}/app.html`);
  // The tour's module, which the editor loads on demand, has run in this page and the editor has drawn
  // since: a tour that was going to open has opened.
  const tourModule = (await tourChunk).url();
  const tourLoaded = async () => {
    // As text: the test runner rewrites a dynamic import written in the test's own code.
    await page.evaluate(`import(${JSON.stringify(tourModule)}).then(() => true)`);
    await nextFrames(page);
  };

  // The picker stands alone: the editor is up, but no tour covers it.
  const picker = page.getByRole("dialog");
  await picker.getByText("Choose a language").waitFor({ timeout: 20_000 });
  await page.locator('[data-tour-target="import-media"]').waitFor();
  await tourLoaded();
  const tooltip = page.getByRole("alertdialog");
  expect(await tooltip.count()).toBe(0);
  expect(await page.locator("#react-joyride-portal").count()).toBe(0);

  // The first click picks Japanese, and only then does the tour open, in Japanese.
  await picker.getByRole("button", { name: /日本語/ }).click();
  await picker.waitFor({ state: "detached" });
  expect(await page.evaluate(() => localStorage.getItem("mirolune-lang"))).toBe("ja");
  await expect(tooltip.getByText("メディアを読み込む").textContent({ timeout: 20_000 })).resolves.toBe(
    "メディアを読み込む",
  );

  await tooltip.getByRole("button", { name: "次へ（1 / 4）" }).click();
  await tooltip.getByText("歌詞を追加").waitFor();
  expect(await tooltip.getByRole("button", { name: "次へ（2 / 4）" }).count()).toBe(1);
  expect(await page.evaluate(() => localStorage.getItem("mirolune-onboarding-tour-seen"))).toBeNull();
  await tooltip.getByRole("button", { name: "スキップ" }).click();
  await tooltip.waitFor({ state: "detached" });
  expect(await page.evaluate(() => localStorage.getItem("mirolune-onboarding-tour-seen"))).toBe("1");

  await page.reload();
  await page.locator("header").waitFor();
  await tourLoaded();
  expect(await page.getByRole("alertdialog").count()).toBe(0);

  // Clearing the storage brings both back, the picker first; closing it unchosen lets the tour start.
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await picker.getByText("Choose a language").waitFor({ timeout: 20_000 });
  expect(await page.getByRole("alertdialog").count()).toBe(0);
  await page.keyboard.press("Escape");
  await page.getByRole("alertdialog").getByText("Import your media").waitFor({ timeout: 20_000 });
  expect(await page.getByRole("button", { name: "Next (1 of 4)" }).count()).toBe(1);
  await context.close();
});
