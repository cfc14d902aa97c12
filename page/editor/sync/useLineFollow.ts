// During playback (not while recording) the current line follows the clock into the line it contains.
import { useEffect } from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import type { LyricsLine } from "../lyrics/types";

// The first line whose start and end are set and hold the time (both ends inclusive), or -1.
export function lineAtTime(lines: readonly LyricsLine[], time: number): number {
  return lines.findIndex(
    (line) =>
      line.startTime !== null && line.endTime !== null && line.startTime <= time && time <= line.endTime,
  );
}

export function useLineFollow(): void {
  useEffect(
    () =>
      useProjectStore.subscribe(
        (s) => s.currentTime,
        (time) => {
          const state = useProjectStore.getState();
          if (!state.isPlaying || state.isRecording) return;
          const index = lineAtTime(state.lines, time);
          if (index >= 0 && index !== state.currentLineIndex) state.setCurrentLineIndex(index);
        },
      ),
    [],
  );
}
