// Serves the repository through Vite on loopback, plans the 4-minute song in headless Chromium and writes
// what the desktop road would upload into the folder given as the first argument. Prints the planning time
// (wall and the page's main-thread CPU) against its 3 s budget.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { createServer } from "vite";

const out = process.argv[2];
mkdirSync(out, { recursive: true });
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
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(`http://127.0.0.1:${address.port}/tests/bench/export_plan.html`);
  await page.waitForFunction(() => "runExportPlan" in window);
  const cpu = async () =>
    (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration")?.value ?? 0;
  const cpuBefore = await cpu();
  const r = await page.evaluate(() => window.runExportPlan());
  const cpuSeconds = (await cpu()) - cpuBefore;
  const plan = r.planMs / 1000;
  console.log(
    `sprite plan, 4-minute song (60 lines, two rows, feather, countdown, intro), 1920x1080 @ 60 fps: ` +
      `${plan.toFixed(2)} s wall, ${r.sprites.length} sprites, ${r.totalFrames} frames ` +
      `(budget 3 s: ${plan <= 3 ? "within" : "OVER"})`,
  );
  console.log(
    `page side besides planning (background PNG, mixdown and WAV, upload bodies): ${(r.prepareMs / 1000).toFixed(2)} s wall; ` +
      `page main-thread CPU for all of it: ${cpuSeconds.toFixed(2)} s`,
  );
  const path = (name) => join(out, name);
  writeFileSync(path("bg.png"), Buffer.from(r.bg, "base64"));
  writeFileSync(path("audio.wav"), Buffer.from(r.wav, "base64"));
  r.bodies.forEach((b, i) => writeFileSync(path(`sprite${i}.bin`), Buffer.from(b, "base64")));
  writeFileSync(
    path("page.json"),
    JSON.stringify({ pageSeconds: (r.planMs + r.prepareMs) / 1000, totalFrames: r.totalFrames, sprites: r.sprites }),
  );
} finally {
  await browser?.close();
  await server.close();
}
