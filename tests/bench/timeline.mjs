// Clock-tick benchmark of the timeline: 300 lines / 3,000 syllables at zoom 200 while the clock advances
// 120 display frames. Prints the median script time per tick (goal: at most 1 ms) and the React commits
// of the lane and the line list during the ticks (goal: none), with Chromium's own script time beside
// the wall time. Then records one line of the 300 word by word and prints how many of the lane's lines
// render per stamp (goal: only the lines the stamp changed, at most the recorded line and the next one).
import { median, withBenchPage } from "./benchPage.mjs";

const TICKS = 120;
await withBenchPage({ react: true, viewport: { width: 1440, height: 900 } }, async ({ page, origin }) => {
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(`${origin}/tests/bench/timeline.html`);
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
  console.log(`timeline: ${result.lines} lines, ${result.blocks} syllable blocks, zoom 200, ${TICKS} clock ticks`);
  console.log(
    `median script time per clock tick: ${median(result.tickMs).toFixed(3)} ms (max ${Math.max(...result.tickMs).toFixed(3)} ms; goal at most 1 ms)`,
  );
  console.log(`React commits of the lane and the line list during the ticks: ${result.clockCommits} (goal: none)`);
  console.log(`whole run: ${wallMs.toFixed(0)} ms wall, ${scriptMs.toFixed(0)} ms of Chromium script CPU time`);

  const { rendersPerStamp } = await page.evaluate(() => window.benchStamps(150));
  console.log(
    `line renders per stamp on ${result.lines} lines: median ${median(rendersPerStamp)}, max ${Math.max(...rendersPerStamp)} over ${rendersPerStamp.length} stamps (goal: only the changed lines, at most 2)`,
  );
});
