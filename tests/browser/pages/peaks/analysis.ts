// Runs the real audio analysis (Web Audio, the peak worker, the project store) for the browser test.
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { defaultAnalysisEnvironment } from "../../../../page/media/analysis/audioAnalysis";
import { watchedAnalysisQueue } from "../../../page/media/analysis/watchedQueue";
import { monoWav } from "../wav";

// Counts the contexts the analysis opens and closes.
const contexts = { opened: 0, closed: 0 };
class CountingAudioContext extends AudioContext {
  constructor() {
    super();
    contexts.opened++;
  }
  override close(): Promise<void> {
    contexts.closed++;
    return super.close();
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

const api = {
  tone: () => analyse(halfToneWav(2, 44100)),
  broken: () => analyse(new File([new Uint8Array(4096).fill(7)], "broken.mp3", { type: "audio/mpeg" })),
};
(window as unknown as { analysis: typeof api }).analysis = api;
document.title = "ready";
