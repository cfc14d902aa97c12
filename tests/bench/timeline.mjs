// Clock-tick benchmark of the timeline: 300 lines / 3,000 syllables at zoom 200 while the clock advances
// 120 display frames. Prints the median script time per tick (goal: at most 1 ms) and the React commits
// of the lane and the line list during the ticks (goal: none), with Chromium's own script time beside
// the wall time.
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const TICKS = 120;
const root = fileURLToPath(new URL("../..", import.meta.url));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

let server;
let browser;
try {
  server = await createServer({
    configFile: false,
    root,
    plugins: [react(), tailwindcss()],
    logLevel: "error",
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, watch: null },
  });
  await server.listen();
  const { port } = server.httpServer.address();
  browser = await chromium.launch({
    executablePath: process.env.MIROLUNE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(`http://127.0.0.1:${port}/tests/bench/timeline.html`);
  await page.waitForFunction(() => window.benchReady === true, null, { timeout: 120_000 });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const scriptSeconds = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ScriptDuration").value;

  // Warm-up, then the measured run in the middle of the song.
  await page.evaluate((ticks) => window.bench(100, ticks), TICKS);
  const script0 = await scriptSeconds();
  const wall0 = performance.now();
  const result = await page.evaluate((ticks) => window.bench(400, ticks), TICKS);
  const wallMs = performance.now() - wall0;
  const scriptMs = ((await scriptSeconds()) - script0) * 1000;
  console.log(`timeline: ${result.blocks} syllable blocks, zoom 200, ${TICKS} clock ticks`);
  console.log(
    `median script time per clock tick: ${median(result.tickMs).toFixed(3)} ms (max ${Math.max(...result.tickMs).toFixed(3)} ms; goal at most 1 ms)`,
  );
  console.log(`React commits of the lane and the line list during the ticks: ${result.clockCommits} (goal: none)`);
  console.log(`whole run: ${wallMs.toFixed(0)} ms wall, ${scriptMs.toFixed(0)} ms of Chromium script CPU time`);
} finally {
  await browser?.close();
  await server?.close();
}
