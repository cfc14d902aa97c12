// Serves the repository through Vite on loopback, opens the benchmark page in headless Chromium and
// prints the median time per frame of renderFrame. A figure, not a test.
import { withBenchPage } from "./benchPage.mjs";

await withBenchPage({}, async ({ page, origin }) => {
  await page.goto(`${origin}/tests/bench/render_frame.html`);
  await page.waitForFunction(() => "runBenchmark" in window);
  const { medianMs, frames } = await page.evaluate(() => window.runBenchmark());
  console.log(
    `renderFrame 1920x1080, two rows, feather, italic, shadows: median ${medianMs.toFixed(2)} ms per frame (${frames} frames)`,
  );
});
