// Opens the web build's editor in English with the first-run picker and the tour already dismissed.
import type { Browser, Page } from "playwright-core";
import { webBuildUrl } from "./chromium";

export async function openEditor(browser: Browser): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(() => {
    localStorage.setItem("mirolune-lang", "en");
    localStorage.setItem("mirolune-onboarding-tour-seen", "1");
  });
  const page = await context.newPage();
  await page.goto(`${webBuildUrl()}/app.html`, { waitUntil: "domcontentloaded" });
  await page.locator("header").waitFor({ timeout: 20_000 });
  return page;
}

// Hands a file to a hidden file input, as a choice in the file dialog would.
export async function chooseFile(page: Page, selector: string, name: string, text: string): Promise<void> {
  await page
    .locator(selector)
    .first()
    .setInputFiles({ name, mimeType: "text/plain", buffer: Buffer.from(text) });
}

export const toastTexts = (page: Page) => page.locator("[data-toast-type]").allTextContents();
