// Peaks benchmark: decoding and waveform peaks of a 5-minute 48 kHz stereo MP3 in headless Chromium.
// Prints the median milliseconds of each over several runs (after one warm-up run).
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { median, withBenchPage } from "./benchPage.mjs";

const RUNS = 5;
const dir = mkdtempSync(join(tmpdir(), "mirolune-bench-peaks-"));
const audioPath = join(dir, "song.mp3");
try {
  execFileSync("ffmpeg", [
    ...["-hide_banner", "-nostdin", "-v", "error", "-y", "-f", "lavfi"],
    ...["-i", "aevalsrc=0.6*sin(440*2*PI*t)*sin(0.5*PI*t)|0.5*sin(660*2*PI*t):s=48000:d=300"],
    ...["-c:a", "libmp3lame", "-b:a", "192k", audioPath],
  ]);
  await withBenchPage({ args: ["--autoplay-policy=no-user-gesture-required"] }, async ({ page, origin }) => {
    const audio = readFileSync(audioPath);
    await page.route("**/bench-audio.mp3", (route) =>
      route.fulfill({ status: 200, contentType: "audio/mpeg", body: audio }),
    );
    await page.goto(`${origin}/tests/bench/peaks.html`);
    await page.waitForFunction(() => document.title === "ready");
    const result = await page.evaluate((runs) => window.bench("/bench-audio.mp3", runs), RUNS + 1);
    const decode = median(result.decodeMs.slice(1));
    const peaks = median(result.peaksMs.slice(1));
    console.log(`audio: ${result.seconds.toFixed(1)} s, 48 kHz stereo MP3 (${(audio.length / 1e6).toFixed(1)} MB), ${RUNS} runs`);
    console.log(`decode median: ${decode.toFixed(1)} ms`);
    console.log(`peaks median (1000, 4000 and 16000 in the worker): ${peaks.toFixed(1)} ms`);
  });
} finally {
  rmSync(dir, { recursive: true, force: true });
}
