// The editor's audio analysis: state of the file being analysed and the queue that runs the files.

import { useEffect, useMemo, useRef } from "react";
import { onSignal } from "../../frame/bridge";
import { useProjectStore } from "../../frame/store/projectStore";
import { checkMediaDecoders } from "../unplayable";
import {
  type AnalysisState,
  AudioAnalysisQueue,
  defaultAnalysisEnvironment,
  idleAnalysis,
} from "./audioAnalysis";
import { nextTask } from "./decodeAudio";

export interface AudioAnalysis {
  analyzeAudio: (file: File) => Promise<void>;
  clearAnalysis: () => void;
  /** The latest state of the analysis, its decoded audio included. */
  current: () => AnalysisState;
}

/**
 * The analysis queue of the editor. Its state is kept, not rendered: the hook's host is the whole editor, which
 * would otherwise render again for every progress step of a load.
 */
export function useAudioAnalysis(): AudioAnalysis {
  const state = useRef<AnalysisState>(idleAnalysis);
  return useMemo(() => {
    const queue = new AudioAnalysisQueue(
      (patch) => {
        state.current = { ...state.current, ...patch };
      },
      defaultAnalysisEnvironment(() => useProjectStore.getState()),
    );
    return {
      analyzeAudio: (file: File) => {
        // Like the analysis, in a later task than the one that added the file's track.
        void nextTask().then(() => checkMediaDecoders(file));
        return queue.analyze(file);
      },
      clearAnalysis: () => queue.clear(),
      current: () => state.current,
    };
  }, []);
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
