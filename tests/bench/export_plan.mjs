// Serves the repository through Vite on loopback, plans the 4-minute song in headless Chromium and writes
// what the desktop road would upload into the folder given as the first argument. Prints the planning time
// (wall, and CPU seconds over Chromium's processes) against its 3 s budget, with the machine's load beside it.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { cpuSecondsUnder, withBenchPage } from "./benchPage.mjs";

const out = process.argv[2];

mkdirSync(out, { recursive: true });
await withBenchPage({}, async ({ page, origin }) => {
  await page.goto(`${origin}/tests/bench/export_plan.html`);
  await page.waitForFunction(() => "planSong" in window);
  const load = loadavg()[0];
  const cpuBefore = cpuSecondsUnder();
  const r = await page.evaluate(() => window.planSong());
  const planCpu = cpuSecondsUnder() - cpuBefore;
  const plan = r.planMs / 1000;
  console.log(
    `sprite plan, 4-minute song (60 lines, two rows, feather, countdown, intro), 1920x1080 @ 60 fps: ` +
      `${plan.toFixed(2)} s wall, ${planCpu.toFixed(2)} CPU-s over Chromium's processes, ${r.sprites} sprites, ` +
      `${r.totalFrames} frames (budget 3 s: ${plan <= 3 ? "within" : "OVER"}; load average ${load.toFixed(1)} ` +
      `on ${cpus().length} CPUs)`,
  );
  const prepareBefore = cpuSecondsUnder();
  const u = await page.evaluate(() => window.prepareUploads());
  console.log(
    `page side besides planning (background PNG, mixdown and WAV, upload bodies): ` +
      `${(u.prepareMs / 1000).toFixed(2)} s wall, ${(cpuSecondsUnder() - prepareBefore).toFixed(2)} CPU-s`,
  );
  const path = (name) => join(out, name);
  writeFileSync(path("bg.png"), Buffer.from(u.bg, "base64"));
  writeFileSync(path("audio.wav"), Buffer.from(u.wav, "base64"));
  u.bodies.forEach((b, i) => writeFileSync(path(`sprite${i}.bin`), Buffer.from(b, "base64")));
  writeFileSync(
    path("page.json"),
    JSON.stringify({ pageSeconds: (r.planMs + u.prepareMs) / 1000, totalFrames: r.totalFrames, sprites: u.sprites }),
  );
});
