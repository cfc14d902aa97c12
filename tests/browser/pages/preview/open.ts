// Opens the preview harness page. The dev server may re-bundle a library it met only when the page asked
// for it and answer that first load with "Outdated Optimize Dep"; the page is then loaded again.
import type { Page } from "playwright-core";

export async function openPreviewHarness(page: Page, url: string): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    await page.goto(url);
    try {
      await page.waitForFunction(
        () => (window as unknown as { harnessReady?: boolean }).harnessReady === true,
        null,
        {
          timeout: 15_000,
        },
      );
      return;
    } catch (error) {
      if (attempt >= 3) throw error;
    }
  }
}
