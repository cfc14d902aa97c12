// The editor's audio analysis: state of the file being analysed and the queue that runs the files.

import { useEffect, useMemo, useState } from "react";
import { onSignal } from "../../frame/bridge";
import { useProjectStore } from "../../frame/store/projectStore";
import { checkMediaDecoders } from "../unplayable";
import {
  type AnalysisState,
  AudioAnalysisQueue,
  defaultAnalysisEnvironment,
  idleAnalysis,
} from "./audioAnalysis";

export interface AudioAnalysis extends AnalysisState {
  analyzeAudio: (file: File) => Promise<void>;
  clearAnalysis: () => void;
}

export function useAudioAnalysis(): AudioAnalysis {
  const [state, setState] = useState<AnalysisState>(idleAnalysis);
  const queue = useMemo(
    () =>
      new AudioAnalysisQueue(
        (patch) => setState((s) => ({ ...s, ...patch })),
        defaultAnalysisEnvironment(() => useProjectStore.getState()),
      ),
    [],
  );
  const actions = useMemo(
    () => ({
      analyzeAudio: (file: File) => {
        void checkMediaDecoders(file);
        return queue.analyze(file);
      },
      clearAnalysis: () => queue.clear(),
    }),
    [queue],
  );
  return { ...state, ...actions };
}

/** Analyses the file of every "mirolune:analyze-media" signal. */
export function useAnalyzeMediaEvent(analyze: (file: File) => unknown): void {
  useEffect(
    () =>
      onSignal("mirolune:analyze-media", (detail) => {
        if (detail?.file) analyze(detail.file);
      }),
    [analyze],
  );
}
