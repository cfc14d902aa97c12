// Keyboard-sync actions of the sync slice. Each one that changes lines pushes one history step first;
// an action stopped by its guard pushes nothing.
import type { GetProjectState, SetProjectState } from "../../frame/store/types";
import {
  clearAllTimes,
  clearLinesFrom,
  closeOpenWord,
  reopenAt,
  spreadLineEvenly,
  stampLastWordEnd,
  stampWordStart,
  startLineSync,
} from "./syncLines";
import type { SyncActions } from "./syncSlice";

export function createSyncActions(set: SetProjectState, get: GetProjectState): SyncActions {
  const push = () => {
    const { lines, currentLineIndex, currentSyllableIndex, pushHistory } = get();
    pushHistory(lines, currentLineIndex, currentSyllableIndex);
  };

  // The line being recorded, or null when the position is past the lines.
  const recordedLine = () => {
    const { lines, currentLineIndex } = get();
    return currentLineIndex >= 0 && currentLineIndex < lines.length ? lines[currentLineIndex] : null;
  };

  // After a line is closed: on to the next line, or the recording ends on the last one.
  const advance = () => {
    const { lines, currentLineIndex } = get();
    if (currentLineIndex + 1 < lines.length) {
      set({ currentLineIndex: currentLineIndex + 1, currentSyllableIndex: 0 });
    } else {
      set({ isRecording: false, currentLineIndex: Math.max(0, lines.length - 1), currentSyllableIndex: 0 });
    }
  };

  const finalizeCurrentLine = (t: number) => {
    const line = recordedLine();
    if (!line || line.startTime === null || line.endTime !== null) return;
    push();
    const { lines, currentLineIndex, syncMode } = get();
    set({
      lines:
        syncMode === "line"
          ? spreadLineEvenly(lines, currentLineIndex, t)
          : closeOpenWord(lines, currentLineIndex, t),
    });
  };

  return {
    startSyllableSync: (t) => {
      const line = recordedLine();
      if (!line) return;
      const { lines, currentLineIndex: l, currentSyllableIndex: k, syncMode } = get();
      if (syncMode === "line") {
        push();
        set({ lines: startLineSync(lines, l, t), currentSyllableIndex: 0 });
        return;
      }
      if (k >= line.syllables.length) return;
      push();
      const stamped = stampWordStart(lines, l, k, t);
      set({ lines: stamped.lines, currentSyllableIndex: stamped.syllableIndex });
    },

    endSyllableSync: (t) => {
      const line = recordedLine();
      if (!line) return;
      const { lines, currentLineIndex: l, currentSyllableIndex: k, syncMode } = get();
      if (syncMode === "line") {
        if (line.startTime === null) return;
        push();
        set({ lines: spreadLineEvenly(lines, l, t) });
      } else {
        // Releases on earlier words do nothing: a word ends when the next one is pressed.
        if (k !== line.syllables.length - 1) return;
        push();
        set({ lines: stampLastWordEnd(lines, l, t) });
      }
      advance();
    },

    finalizeCurrentLine,

    setCurrentLineIndex: (l) => {
      const { isRecording, currentLineIndex, currentTime } = get();
      if (isRecording && l !== currentLineIndex) finalizeCurrentLine(currentTime);
      set({ currentLineIndex: l, currentSyllableIndex: 0 });
    },

    clearSyncFromLine: (l) => {
      push();
      set({ lines: clearLinesFrom(get().lines, l), currentSyllableIndex: 0 });
    },

    jumpToSyllable: (l, k) => {
      const { lines } = get();
      if (l < 0 || l >= lines.length || k < 0 || k > lines[l].syllables.length) return;
      push();
      set({ lines: reopenAt(lines, l, k), currentLineIndex: l, currentSyllableIndex: k });
    },

    resetSync: () => {
      push();
      set({
        lines: clearAllTimes(get().lines),
        currentLineIndex: 0,
        currentSyllableIndex: 0,
        isRecording: false,
      });
    },
  };
}
