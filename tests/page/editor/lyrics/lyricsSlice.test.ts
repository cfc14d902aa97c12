import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import { useSyncReady } from "../../../../page/editor/lyrics/useSyncReady";
import { useProjectStore } from "../../../../page/frame/store/projectStore";

const store = useProjectStore;

// A line of syllables named a, b, c..., each with the given [start, end].
function line(id: string, times: [number | null, number | null][], isVerseStart = false): LyricsLine {
  const syllables = times.map(([startTime, endTime], k) => ({
    id: `${id}-${k}`,
    text: String.fromCharCode(97 + k),
    startTime,
    endTime,
  }));
  return {
    id,
    text: syllables.map((s) => s.text).join(" "),
    syllables,
    startTime: null,
    endTime: null,
    isVerseStart,
  };
}

const times = (l: LyricsLine) => l.syllables.map((s) => [s.startTime, s.endTime]);

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

describe("history", () => {
  it("keeps the newest 100 snapshots and empties redo on every push", () => {
    const marks = Array.from({ length: 102 }, (_, i) => [line(`m${i}`, [[null, null]])]);
    store.getState().setLines(marks[0]);
    store.getState().undo();
    expect(store.getState().redoStack).toHaveLength(1);
    for (const lines of marks.slice(1)) store.getState().setLines(lines);
    const { undoStack, redoStack } = store.getState();
    expect(redoStack).toEqual([]);
    expect(undoStack).toHaveLength(100);
    // 101 pushes after the undo: the one holding the initial empty list is gone, the next holds marks[1].
    expect(undoStack[0].lines).toBe(marks[1]);
    expect(undoStack[99].lines).toBe(marks[100]);
  });

  it("undo and redo move snapshots with their position and share the line lists", () => {
    const first = [line("x", [[1, 2]])];
    store.setState({ lines: first, currentLineIndex: 0, currentSyllableIndex: 1 });
    store.getState().updateSyllableTime(0, 0, 3, 4);
    const edited = store.getState().lines;
    store.setState({ currentLineIndex: 5, currentSyllableIndex: 6 });

    store.getState().undo();
    let s = store.getState();
    expect([s.lines, s.currentLineIndex, s.currentSyllableIndex]).toEqual([first, 0, 1]);
    expect(s.lines).toBe(first);
    expect(s.undoStack).toEqual([]);
    expect(s.redoStack).toEqual([{ lines: edited, currentLineIndex: 5, currentSyllableIndex: 6 }]);

    store.getState().redo();
    s = store.getState();
    expect(s.lines).toBe(edited);
    expect([s.currentLineIndex, s.currentSyllableIndex]).toEqual([5, 6]);
    expect(s.undoStack[0].lines).toBe(first);
  });

  it("guards that stop an action push nothing and leave the state object alone", () => {
    store.setState({
      lines: [
        line(
          "p",
          [
            [1, 2],
            [2, 3],
          ],
          true,
        ),
        line("q", [[4, 5]]),
      ],
      lyricsInput: "a b\nc",
    });
    const before = store.getState();
    const a = before;
    const stopped: [string, () => void][] = [
      ["undo with an empty stack", () => a.undo()],
      ["redo with an empty stack", () => a.redo()],
      ["syllable time, line out of range", () => a.updateSyllableTime(2, 0, 1, 2)],
      ["syllable time, syllable out of range", () => a.updateSyllableTime(0, 2, 1, 2)],
      ["syllable time, negative line", () => a.updateSyllableTime(-1, 0, 1, 2)],
      ["boundary after the last syllable", () => a.updateAdjacentSyllableBoundary(0, 1, 1)],
      ["boundary before the first syllable", () => a.updateAdjacentSyllableBoundary(0, -1, 1)],
      ["boundary, line out of range", () => a.updateAdjacentSyllableBoundary(2, 0, 1)],
      ["shift by 0", () => a.shiftLineSyllableTimes(0, 0)],
      ["shift, line out of range", () => a.shiftLineSyllableTimes(2, 1)],
      ["shift no lines", () => a.shiftMultipleLinesSyllableTimes([], 1)],
      ["shift lines by 0", () => a.shiftMultipleLinesSyllableTimes([0, 1], 0)],
      ["shift lines all out of range", () => a.shiftMultipleLinesSyllableTimes([-1, 2, 9], 1)],
      ["verse break on the first line", () => a.toggleVerseBreak(0)],
      ["verse break past the end", () => a.toggleVerseBreak(2)],
      ["syllable text out of range", () => a.updateSyllableText(1, 1, "x")],
    ];
    for (const [name, run] of stopped) {
      run();
      expect(store.getState(), name).toBe(before);
    }
  });

  it("an edit after an undo empties the redo stack", () => {
    store.setState({ lines: [line("p", [[1, 2]])] });
    store.getState().shiftLineSyllableTimes(0, 1);
    store.getState().undo();
    store.getState().shiftLineSyllableTimes(0, 2);
    expect(store.getState().redoStack).toEqual([]);
    expect(store.getState().undoStack).toHaveLength(1);
  });
});

describe("timing edits", () => {
  beforeEach(() => {
    store.setState({
      lines: [
        line(
          "p",
          [
            [null, null],
            [null, null],
          ],
          true,
        ),
        line("q", [
          [1, 2],
          [2, null],
          [null, null],
        ]),
        line("r", [[5, 6]]),
      ],
    });
  });

  it("updateSyllableTime rounds, keeps null and derives the line, sharing untouched records", () => {
    const before = store.getState().lines;
    store.getState().updateSyllableTime(0, 1, 1.23456, 2.0005);
    const after = store.getState().lines;
    expect(times(after[0])).toEqual([
      [null, null],
      [1.235, 2.001],
    ]);
    expect([after[0].startTime, after[0].endTime]).toEqual([1.235, 2.001]);
    expect(after[0].syllables[0]).toBe(before[0].syllables[0]);
    expect(after[1]).toBe(before[1]);
    expect(before[0].syllables[1].startTime).toBeNull();
    expect(store.getState().undoStack[0].lines).toBe(before);

    store.getState().updateSyllableTime(0, 1, null, 0.0625);
    expect(times(store.getState().lines[0])[1]).toEqual([null, 0.063]);
  });

  it("updateAdjacentSyllableBoundary moves the end of one syllable and the start of the next", () => {
    store.getState().updateAdjacentSyllableBoundary(1, 0, 1.5004);
    const q = store.getState().lines[1];
    expect(times(q)).toEqual([
      [1, 1.5],
      [1.5, null],
      [null, null],
    ]);
    expect([q.startTime, q.endTime]).toEqual([1, 1.5]);
  });

  it("shiftLineSyllableTimes moves only fully timed syllables, rounded and unclamped", () => {
    store.getState().shiftLineSyllableTimes(1, -1.1);
    const q = store.getState().lines[1];
    expect(times(q)).toEqual([
      [-0.1, 0.9],
      [2, null],
      [null, null],
    ]);
    expect([q.startTime, q.endTime]).toEqual([-0.1, 2]);
  });

  it("shiftMultipleLinesSyllableTimes shifts each line in range once, in one step", () => {
    const before = store.getState().lines;
    store.getState().shiftMultipleLinesSyllableTimes([2, 2, 7, 1], 0.1);
    const after = store.getState().lines;
    expect(times(after[2])).toEqual([[5.1, 6.1]]);
    expect(times(after[1])[0]).toEqual([1.1, 2.1]);
    expect(after[0]).toBe(before[0]);
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("updateSyllableText trims, may leave an empty syllable, and rebuilds the line text", () => {
    store.getState().updateSyllableText(1, 1, "   ");
    const q = store.getState().lines[1];
    expect(q.syllables.map((s) => s.text)).toEqual(["a", "", "c"]);
    expect(q.text).toBe("a  c");
    expect(times(q)[0]).toEqual([1, 2]);
    store.getState().updateSyllableText(1, 0, " ai ");
    expect(store.getState().lines[1].text).toBe("ai  c");
  });
});

describe("text commits", () => {
  it("toggleVerseBreak flips the line and edits the committed text with it", () => {
    store.getState().setLyricsInput("a\nb\nc");
    store.getState().toggleVerseBreak(1);
    expect(store.getState().lyricsInput).toBe("a\n\nb\nc");
    expect(store.getState().lines.map((l) => l.isVerseStart)).toEqual([true, true, false]);
    store.getState().toggleVerseBreak(1);
    expect(store.getState().lyricsInput).toBe("a\nb\nc");
    expect(store.getState().undoStack).toHaveLength(2);
  });

  it("setLyricsInput and parseLyrics start a fresh history at the first syllable", () => {
    store.setState({
      lyricsInput: "old",
      lines: [line("p", [[1, 2]])],
      currentLineIndex: 3,
      currentSyllableIndex: 2,
    });
    store.getState().shiftLineSyllableTimes(0, 1);
    store.getState().undo();
    store.getState().shiftLineSyllableTimes(0, 1);
    store.getState().undo();

    store.getState().parseLyrics("x y");
    let s = store.getState();
    expect([s.lyricsInput, s.lines.map((l) => l.text), s.undoStack, s.redoStack]).toEqual([
      "old",
      ["x y"],
      [],
      [],
    ]);

    store.setState({ currentLineIndex: 3, currentSyllableIndex: 2 });
    store.getState().setLines([line("p", [[1, 2]])]);
    store.getState().setLyricsInput("u\n\nv");
    s = store.getState();
    expect([s.lyricsInput, s.lines.length, s.currentLineIndex, s.currentSyllableIndex]).toEqual([
      "u\n\nv",
      2,
      0,
      0,
    ]);
    expect([s.undoStack, s.redoStack]).toEqual([[], []]);
  });

  it("importLyrics applies timed rows only when there is one per line", () => {
    store.setState({
      isRecording: true,
      undoStack: [{ lines: [], currentLineIndex: 0, currentSyllableIndex: 0 }],
    });
    const rows = Array.from({ length: 5 }, (_, i) => ({ text: `r${i}`, startTime: i, endTime: i + 1 }));
    store.getState().importLyrics({ text: "a\nb\nc\nd\ne\nf", timedRows: rows });
    const s = store.getState();
    expect(s.lines).toHaveLength(6);
    expect(s.lines.every((l) => l.startTime === null && l.syllables.every((x) => x.startTime === null))).toBe(
      true,
    );
    expect([s.lyricsInput, s.isRecording, s.undoStack]).toEqual(["a\nb\nc\nd\ne\nf", false, []]);
  });

  it("importLyrics ends rows without an end 3 s later, or at the media end after their start", () => {
    const text = "one two | un deux\n\nthree";
    const timedRows = [
      { text: "one two | un deux", startTime: 190 },
      {
        text: "three",
        startTime: 195,
        endTime: 195.01,
        syllables: [
          { text: "thr", startTime: 195, endTime: null },
          { text: "ee", startTime: 196, endTime: 196.02 },
        ],
      },
    ];
    store.getState().importLyrics({ text, timedRows });
    let [first, second] = store.getState().lines;
    expect(first).toMatchObject({ text: "one two", startTime: 190, endTime: 193, translation: "un deux" });
    expect(first.syllables).toEqual([
      {
        id: expect.stringMatching(/^import-0-[0-9a-z]{0,9}$/),
        text: "one two",
        startTime: 190,
        endTime: 193,
      },
    ]);
    // The row's end is raised to the 0.05 s minimum; a syllable without an end takes the row's end.
    expect(second).toMatchObject({ startTime: 195, endTime: 195.05, isVerseStart: true });
    expect(second.syllables.map((s) => s.id)).toEqual([
      expect.stringMatching(/^import-1-0-[0-9a-z]{0,9}$/),
      expect.stringMatching(/^import-1-1-[0-9a-z]{0,9}$/),
    ]);
    expect(times(second)).toEqual([
      [195, 195.05],
      [196, 196.05],
    ]);

    store.setState({ duration: 200 });
    store.getState().importLyrics({ text, timedRows });
    [first] = store.getState().lines;
    expect(first.endTime).toBe(200);
  });
});

describe("song metadata and sync readiness", () => {
  it("updateSongMeta merges fields and pushes no history", () => {
    store.getState().updateSongMeta({ title: "Song" });
    store.getState().updateSongMeta({ note: "live" });
    expect(store.getState().songMeta).toEqual({ title: "Song", composer: "", note: "live" });
    expect(store.getState().undoStack).toEqual([]);
  });

  it("useSyncReady is true once some line has a start", () => {
    const { result } = renderHook(() => useSyncReady());
    expect(result.current).toBe(false);
    act(() => store.getState().setLyricsInput("a b\nc"));
    expect(result.current).toBe(false);
    act(() => store.getState().updateSyllableTime(1, 0, 2, null));
    expect(result.current).toBe(true);
  });
});
