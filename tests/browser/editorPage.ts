// Opens the web build's editor in English with the first-run picker and the tour already dismissed.
import type { Browser, BrowserContext, BrowserContextOptions, Page } from "playwright-core";
import { webBuildUrl } from "./chromium";
import { toneWavBytes } from "./pages/wav";

export interface EditorOptions {
  /** Over the default 1440 × 900 viewport. */
  context?: BrowserContextOptions;
  /** More local storage entries, set before the page loads. */
  storage?: Record<string, string>;
  /** Runs on the new context before the page opens (init scripts, request routes). */
  prepare?: (context: BrowserContext) => Promise<void>;
  /** Runs on the new page before it loads (listeners). */
  onPage?: (page: Page) => void;
}

export async function openEditor(browser: Browser, options: EditorOptions = {}): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, ...options.context });
  await options.prepare?.(context);
  await context.addInitScript((storage) => {
    localStorage.setItem("mirolune-lang", "en");
    localStorage.setItem("mirolune-onboarding-tour-seen", "1");
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
  }, options.storage ?? {});
  const page = await context.newPage();
  options.onPage?.(page);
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

// Adds a tone of `seconds` as the audio track through the timeline's empty audio slot.
export async function addToneTrack(page: Page, seconds: number, amplitude: number): Promise<void> {
  await page
    .locator('[data-timeline] [data-media-input="audio"]')
    .first()
    .setInputFiles({
      name: "tone.wav",
      mimeType: "audio/wav",
      buffer: Buffer.from(toneWavBytes(seconds, 22050, amplitude)),
    });
  await page.locator('[data-track-header="audio"]').waitFor();
}

export const toastTexts = (page: Page) => page.locator("[data-toast-type]").allTextContents();

// Resolves once the page has drawn two more frames: whatever an input's handler changed has been committed
// and drawn by then, so a test can look for an effect that must not have happened.
export const nextFrames = (page: Page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// Counts the key releases the window has seen; a listener added after the page's own runs after them.
export async function countKeyUps(page: Page): Promise<() => Promise<number>> {
  await page.evaluate(() => {
    const seen = { keyUps: 0 };
    Object.assign(window, { keyUpsSeen: seen });
    window.addEventListener("keyup", () => seen.keyUps++);
  });
  return () =>
    page.evaluate(() => (window as unknown as { keyUpsSeen: { keyUps: number } }).keyUpsSeen.keyUps);
}
