// The lyrics slice: the committed lyric text, its lines, and the undo history with every timing edit.
// Every edit pushes one snapshot before it changes anything (none when its guard stops it) and builds
// new records for what it changes, so that a snapshot keeps exactly the state it was taken from.
import type { ProjectState, SliceCreator } from "../../frame/store/types";
import type { MediaTrack } from "../../media/types";
import { deriveLineTimes, parseLyricsText, toggleVerseBreakInText } from "./grammar";
import { type HistorySnapshot, makeSnapshot, pushSnapshot, restoreTrimFields } from "./history";
import { applyTimedRows, type ImportedLyrics } from "./imported";
import { roundTime, roundTimeOrNull } from "./time";
import type { LyricsLine, Syllable } from "./types";

export interface LyricsState {
  lyricsInput: string;
  lines: LyricsLine[];
  undoStack: HistorySnapshot[];
  redoStack: HistorySnapshot[];
}

export interface LyricsActions {
  pushHistory: (
    lines: LyricsLine[],
    currentLineIndex: number,
    currentSyllableIndex: number,
    tracks?: MediaTrack[],
    trackId?: string,
  ) => void;
  undo: () => void;
  redo: () => void;
  setLyricsInput: (text: string) => void;
  importLyrics: (imported: ImportedLyrics) => void;
  parseLyrics: (text: string) => void;
  setLines: (lines: LyricsLine[]) => void;
  updateSyllableTime: (l: number, k: number, start: number | null, end: number | null) => void;
  updateAdjacentSyllableBoundary: (l: number, k: number, time: number) => void;
  shiftLineSyllableTimes: (l: number, delta: number) => void;
  shiftMultipleLinesSyllableTimes: (lineIndices: number[], delta: number) => void;
  toggleVerseBreak: (l: number) => void;
  updateSyllableText: (l: number, k: number, text: string) => void;
}

export type LyricsSlice = LyricsState & LyricsActions;

export const initialLyricsState: LyricsState = {
  lyricsInput: "",
  lines: parseLyricsText(""),
  undoStack: [],
  redoStack: [],
};

const inRange = (index: number, length: number) => Number.isInteger(index) && index >= 0 && index < length;

// The history part of a state update: the current lines and position pushed, the redo stack emptied.
function pushed(state: ProjectState): Pick<LyricsState, "undoStack" | "redoStack"> {
  const snapshot = makeSnapshot(state.lines, state.currentLineIndex, state.currentSyllableIndex);
  return { undoStack: pushSnapshot(state.undoStack, snapshot), redoStack: [] };
}

function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  return list.map((old, i) => (i === index ? item : old));
}

function withSyllables(line: LyricsLine, syllables: Syllable[]): LyricsLine {
  return deriveLineTimes({ ...line, syllables });
}

// Moves every fully timed syllable of the line; open or unsynced ones stay.
function shiftLine(line: LyricsLine, delta: number): LyricsLine {
  return withSyllables(
    line,
    line.syllables.map((s) =>
      s.startTime !== null && s.endTime !== null
        ? { ...s, startTime: roundTime(s.startTime + delta), endTime: roundTime(s.endTime + delta) }
        : s,
    ),
  );
}

const freshText = { currentLineIndex: 0, currentSyllableIndex: 0, undoStack: [], redoStack: [] };

export const createLyricsSlice: SliceCreator<LyricsSlice> = (set, get) => {
  // Undo and redo are mirror images: take the newest snapshot of `from`, put the current one on `to`.
  const travel = (from: "undoStack" | "redoStack", to: "undoStack" | "redoStack") => {
    const state = get();
    const stack = state[from];
    if (stack.length === 0) return;
    const target = stack[stack.length - 1];
    const current = makeSnapshot(
      state.lines,
      state.currentLineIndex,
      state.currentSyllableIndex,
      target.tracks ? state.tracks : undefined,
      target.trackId,
    );
    set({
      lines: target.lines,
      currentLineIndex: target.currentLineIndex,
      currentSyllableIndex: target.currentSyllableIndex,
      [from]: stack.slice(0, -1),
      [to]: [...state[to], current],
    });
    if (target.tracks) {
      const tracks = get().tracks;
      const restored = restoreTrimFields(tracks, target.tracks, target.trackId);
      if (restored !== tracks) get().syncMasterTrack(restored);
    }
  };

  // Runs one guarded edit: `change` returns the new part of the state, or null when its guard stops it.
  const edit = (change: (state: ProjectState) => Partial<ProjectState> | null) => {
    const state = get();
    const update = change(state);
    if (update) set({ ...pushed(state), ...update });
  };

  const editSyllable = (l: number, k: number, change: (s: Syllable, line: LyricsLine) => LyricsLine) =>
    edit(({ lines }) => {
      if (!inRange(l, lines.length) || !inRange(k, lines[l].syllables.length)) return null;
      return { lines: replaceAt(lines, l, change(lines[l].syllables[k], lines[l])) };
    });

  return {
    ...initialLyricsState,

    pushHistory: (lines, currentLineIndex, currentSyllableIndex, tracks, trackId) =>
      set((state) => ({
        undoStack: pushSnapshot(
          state.undoStack,
          makeSnapshot(lines, currentLineIndex, currentSyllableIndex, tracks, trackId),
        ),
        redoStack: [],
      })),

    undo: () => travel("undoStack", "redoStack"),
    redo: () => travel("redoStack", "undoStack"),

    setLyricsInput: (text) => set({ ...freshText, lyricsInput: text, lines: parseLyricsText(text) }),

    importLyrics: ({ text, timedRows }) => {
      const parsed = parseLyricsText(text);
      const lines = timedRows ? applyTimedRows(parsed, timedRows, get().duration) : parsed;
      set({ ...freshText, lyricsInput: text, lines, isRecording: false });
    },

    parseLyrics: (text) => set({ ...freshText, lines: parseLyricsText(text) }),

    setLines: (lines) => edit(() => ({ lines })),

    updateSyllableTime: (l, k, start, end) =>
      editSyllable(l, k, (syllable, line) =>
        withSyllables(
          line,
          replaceAt(line.syllables, k, {
            ...syllable,
            startTime: roundTimeOrNull(start),
            endTime: roundTimeOrNull(end),
          }),
        ),
      ),

    updateAdjacentSyllableBoundary: (l, k, time) =>
      edit(({ lines }) => {
        if (!inRange(l, lines.length) || k < 0 || !(k + 1 < lines[l].syllables.length)) return null;
        const t = roundTime(time);
        const line = lines[l];
        const syllables = line.syllables.map((s, i) =>
          i === k ? { ...s, endTime: t } : i === k + 1 ? { ...s, startTime: t } : s,
        );
        return { lines: replaceAt(lines, l, withSyllables(line, syllables)) };
      }),

    shiftLineSyllableTimes: (l, delta) =>
      edit(({ lines }) => {
        if (!inRange(l, lines.length) || delta === 0) return null;
        return { lines: replaceAt(lines, l, shiftLine(lines[l], delta)) };
      }),

    shiftMultipleLinesSyllableTimes: (lineIndices, delta) =>
      edit(({ lines }) => {
        const chosen = new Set(lineIndices.filter((l) => inRange(l, lines.length)));
        if (chosen.size === 0 || delta === 0) return null;
        return { lines: lines.map((line, l) => (chosen.has(l) ? shiftLine(line, delta) : line)) };
      }),

    toggleVerseBreak: (l) =>
      edit(({ lines, lyricsInput }) => {
        if (!inRange(l, lines.length) || l < 1) return null;
        const isVerseStart = !lines[l].isVerseStart;
        return {
          lines: replaceAt(lines, l, { ...lines[l], isVerseStart }),
          lyricsInput: toggleVerseBreakInText(lyricsInput, l, isVerseStart),
        };
      }),

    updateSyllableText: (l, k, text) =>
      editSyllable(l, k, (syllable, line) => {
        const syllables = replaceAt(line.syllables, k, { ...syllable, text: text.trim() });
        return { ...line, text: syllables.map((s) => s.text).join(" "), syllables };
      }),
  };
};
