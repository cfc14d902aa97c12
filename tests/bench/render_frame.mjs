// Serves the repository through Vite on loopback, opens the benchmark page in headless Chromium and
// prints the median time per frame of renderFrame. A figure, not a test.
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const root = fileURLToPath(new URL("../..", import.meta.url));
const server = await createServer({
  configFile: false,
  root,
  publicDir: "page/public",
  server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, watch: null },
  logLevel: "error",
});
await server.listen();
const address = server.httpServer?.address();
let browser;
try {
  if (!address || typeof address === "string") throw new Error("vite server has no port");
  browser = await chromium.launch({
    executablePath: process.env.MIROLUNE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${address.port}/tests/bench/render_frame.html`);
  await page.waitForFunction(() => "runBenchmark" in window);
  const { medianMs, frames } = await page.evaluate(() => window.runBenchmark());
  console.log(
    `renderFrame 1920x1080, two rows, feather, italic, shadows: median ${medianMs.toFixed(2)} ms per frame (${frames} frames)`,
  );
} finally {
  await browser?.close();
  await server.close();
}
