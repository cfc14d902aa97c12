// Runs the real audio analysis (Web Audio, the peak worker, the project store) for the browser test.
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { defaultAnalysisEnvironment } from "../../../../page/media/analysis/audioAnalysis";
import { watchedAnalysisQueue } from "../../../page/media/analysis/watchedQueue";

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
  const n = Math.round(seconds * rate);
  const view = new DataView(new ArrayBuffer(44 + n * 2));
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i));
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + n * 2, true);
  text(8, "WAVEfmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, n * 2, true);
  for (let i = 0; i < n; i++) {
    const v = i < n / 2 ? 0 : Math.sin((2 * Math.PI * 440 * i) / rate);
    view.setInt16(44 + i * 2, Math.round(v * 32767), true);
  }
  return new File([view.buffer], "tone.wav", { type: "audio/wav", lastModified: 1700000000000 });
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
