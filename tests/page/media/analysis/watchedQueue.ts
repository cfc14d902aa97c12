// An analysis queue for tests: its state patches are merged into one state, and every progress value is kept.
import {
  type AnalysisEnvironment,
  type AnalysisState,
  AudioAnalysisQueue,
  idleAnalysis,
} from "../../../../page/media/analysis/audioAnalysis";

export function watchedAnalysisQueue(environment: AnalysisEnvironment) {
  let state: AnalysisState = { ...idleAnalysis };
  const progress: number[] = [];
  const queue = new AudioAnalysisQueue((patch) => {
    state = { ...state, ...patch };
    if (patch.progress !== undefined) progress.push(patch.progress);
  }, environment);
  return { queue, progress, state: () => state };
}
