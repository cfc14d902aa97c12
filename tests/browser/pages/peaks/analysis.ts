// Runs the real audio analysis (Web Audio, the peak worker, the project store) for the browser test.
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { defaultAnalysisEnvironment } from "../../../../page/media/analysis/audioAnalysis";
import { computePeaks } from "../../../../page/media/analysis/computePeaks";
import { watchedAnalysisQueue } from "../../../page/media/analysis/watchedQueue";
import { monoWav } from "../wav";

// Counts the live contexts the analysis makes: each opens the sound output.
const contexts = { opened: 0 };
class CountingAudioContext extends AudioContext {
  constructor() {
    super();
    contexts.opened++;
  }
}
window.AudioContext = CountingAudioContext;

/** A 16-bit mono WAV: silent for the first half, a full-scale 440 Hz tone for the second. */
function halfToneWav(seconds: number, rate: number): File {
  const sample = (i: number, n: number) => (i < n / 2 ? 0 : Math.sin((2 * Math.PI * 440 * i) / rate)) * 32767;
  return monoWav(seconds, rate, sample, 1700000000000);
}

async function analyse(file: File) {
  const {
    queue,
    progress,
    state: current,
  } = watchedAnalysisQueue(defaultAnalysisEnvironment(() => useProjectStore.getState()));
  await useProjectStore.getState().addTrack(file);
  await queue.analyze(file);
  const track = useProjectStore.getState().tracks.find((t) => t.name === file.name);
  const state = current();
  const data = state.waveformData;
  return {
    error: state.error,
    loading: state.loading,
    progress,
    decodedRate: state.audioBuffer?.sampleRate ?? null,
    data: data && {
      duration: data.duration,
      sampleRate: data.sampleRate,
      lengths: [data.multiRes?.overview.length, data.peaks.length, data.multiRes?.detail.length],
      overviewFirstHalfMax: Math.max(...(data.multiRes?.overview.slice(0, 495) ?? [])),
      overviewSecondHalfMin: Math.min(...(data.multiRes?.overview.slice(505, 999) ?? [])),
      max: Math.max(...data.peaks),
    },
    trackHasWaveform: track?.waveformData === data && data !== null,
    trackAnalyzing: track?.isAnalyzingWaveform ?? null,
    contexts: { ...contexts },
  };
}

/**
 * The file at `url` analysed, beside its sound decoded on the page by Web Audio as the website did before: the
 * overview's largest difference from that decoding's, and both lengths.
 */
async function againstWebAudio(url: string) {
  const blob = await (await fetch(url)).blob();
  const file = new File([blob], url.split("/").pop()!, { type: blob.type, lastModified: 1700000000000 });
  const result = await analyse(file);
  const decoded = await new OfflineAudioContext(1, 1, 48000).decodeAudioData(await blob.arrayBuffer());
  const overview = computePeaks(decoded.getChannelData(0), 1000);
  const ours = useProjectStore.getState().tracks.find((t) => t.name === file.name)?.waveformData;
  const list = ours?.multiRes?.overview ?? [1];
  // where the sound first gets loud, by the detail peaks
  const onset = (peaks: ArrayLike<number>, duration: number) =>
    (Array.prototype.findIndex.call(peaks, (v: number) => v > 0.5) / peaks.length) * duration;
  return {
    ...result,
    webAudioDuration: decoded.duration,
    overviewDifference: Math.max(...list.map((v, i) => Math.abs(v - overview[i]))),
    onsets: [
      onset(ours?.multiRes?.detail ?? [], ours?.duration ?? 0),
      onset(computePeaks(decoded.getChannelData(0), 16000), decoded.duration),
    ],
  };
}

const api = {
  real: (url: string) => againstWebAudio(url),
  tone: () => analyse(halfToneWav(2, 44100)),
  broken: () => analyse(new File([new Uint8Array(4096).fill(7)], "broken.mp3", { type: "audio/mpeg" })),
};
(window as unknown as { analysis: typeof api }).analysis = api;
document.title = "ready";
