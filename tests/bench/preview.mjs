// Serves the repository through Vite on loopback, mounts the live preview (the browser tests' harness page)
// in headless Chromium and advances the clock 60 times a second through a line being sung while another
// waits below it. Prints the median script time per tick (the store update with every clock subscriber it
// runs: sweep clips, exits, overlays, selection) and how many React commits the clock caused. A figure,
// not a test.
import { withBenchPage } from "./benchPage.mjs";

const TICKS = 300;
const options = {
  react: true,
  viewport: { width: 1200, height: 800 },
  optimizeDeps: {
    entries: ["tests/browser/pages/preview/index.html"],
    include: ["react", "react-dom", "react-dom/client", "react/jsx-dev-runtime", "zustand", "zustand/middleware", "lucide-react"],
  },
};
await withBenchPage(options, async ({ page, origin }) => {
  const url = `${origin}/tests/browser/pages/preview/index.html?w=960&h=600`;
  for (let attempt = 1; ; attempt++) {
    await page.goto(url);
    try {
      await page.waitForFunction(() => window.harnessReady === true, null, { timeout: 20_000 });
      break;
    } catch (error) {
      if (attempt >= 3) throw error;
    }
  }
  await page.evaluate(() => {
    const h = window.harness;
    // Line 1 is sung from 1 s to 11 s; line 2 waits below it, synced (active, not yet swept).
    const first = h.line("B0", ["Every", "word", "of", "this", "line", "is", "swept", "by", "the", "clock"], 1, 11);
    const second = h.line("B1", ["and", "the", "next", "line", "waits", "below"], 11.5, 18);
    h.setProject([first, second], { layoutMode: "two-rows", sweepFeather: 4, italic: true }, 1.5);
  });
  await page.waitForTimeout(800);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metric = async (name) => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === name)?.value ?? 0;
  const scriptBefore = await metric("ScriptDuration");
  const taskBefore = await metric("TaskDuration");
  const wallStart = Date.now();
  const result = await page.evaluate(
    (ticks) =>
      new Promise((done) => {
        const h = window.harness;
        const store = h.store;
        const commitsBefore = h.commits.count;
        const times = [];
        let i = 0;
        const start = performance.now();
        const tick = () => {
          i++;
          const t0 = performance.now();
          store.getState().setCurrentTime(1.5 + i / 60);
          times.push(performance.now() - t0);
          if (i >= ticks) {
            times.sort((a, b) => a - b);
            done({
              medianMs: times[Math.floor(times.length / 2)],
              p95Ms: times[Math.floor(times.length * 0.95)],
              commits: h.commits.count - commitsBefore,
              seconds: (performance.now() - start) / 1000,
            });
            return;
          }
          // 60 ticks a second, on schedule.
          setTimeout(tick, Math.max(0, start + (i * 1000) / 60 - performance.now()));
        };
        setTimeout(tick, 1000 / 60);
      }),
    TICKS,
  );
  const wall = (Date.now() - wallStart) / 1000;
  const script = (await metric("ScriptDuration")) - scriptBefore;
  const task = (await metric("TaskDuration")) - taskBefore;
  console.log(
    `preview, two-rows, two active lines, ${TICKS} clock ticks at 60/s: median script time ${result.medianMs.toFixed(3)} ms per tick ` +
      `(95th percentile ${result.p95Ms.toFixed(3)} ms); React commits from the clock: ${result.commits}`,
  );
  console.log(
    `  wall ${wall.toFixed(2)} s; page main thread CPU: script ${script.toFixed(3)} s, all tasks ${task.toFixed(3)} s`,
  );
});
