// Times the decoding and the peak worker of the audio analysis on one file, run after run.
import { computePeaksInWorker, decodeAudioBytes, startPeakWorker } from "../../page/media/analysis/decodeAudio";
import { PEAK_RESOLUTIONS } from "../../page/media/analysis/waveform";

async function bench(url: string, runs: number) {
  const bytes = await (await fetch(url)).arrayBuffer();
  const decodeMs: number[] = [];
  const peaksMs: number[] = [];
  let seconds = 0;
  for (let i = 0; i < runs; i++) {
    const context = new AudioContext();
    const t0 = performance.now();
    const audio = await decodeAudioBytes(context, bytes.slice(0));
    const t1 = performance.now();
    await computePeaksInWorker(audio.getChannelData(0).slice(), PEAK_RESOLUTIONS, startPeakWorker());
    const t2 = performance.now();
    await context.close();
    decodeMs.push(t1 - t0);
    peaksMs.push(t2 - t1);
    seconds = audio.duration;
  }
  return { decodeMs, peaksMs, seconds };
}

(window as unknown as { bench: typeof bench }).bench = bench;
document.title = "ready";
