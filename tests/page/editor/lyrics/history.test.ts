import { renderHook } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  dropTrackSnapshots,
  fitLyricsToMediaEnd,
  type HistorySnapshot,
} from "../../../../page/editor/lyrics/history";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import { runRedo, runUndo, useUndoRedoShortcuts } from "../../../../page/editor/lyrics/undoRedo";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import type { MediaTrack } from "../../../../page/media/types";

const store = useProjectStore;

// One line per [start, end] pair of syllable times, the line's own times set to match.
function synced(...spans: [number, number | null][]): LyricsLine[] {
  return spans.map(([startTime, endTime], i) => ({
    id: `l${i}`,
    text: "x",
    syllables: [{ id: `s${i}`, text: "x", startTime, endTime }],
    startTime,
    endTime: endTime ?? startTime,
    isVerseStart: i === 0,
  }));
}

const spans = (lines: LyricsLine[]) =>
  lines.map((l) => [l.startTime, l.endTime, l.syllables[0].startTime, l.syllables[0].endTime]);

function audioTrack(duration: number): MediaTrack {
  return {
    id: "track-a",
    name: "song.wav",
    url: "blob:song",
    type: "audio",
    volume: 1,
    offset: 0,
    duration,
    originalOffset: 0,
    originalDuration: duration,
    waveformData: null,
    isMuted: false,
  };
}

beforeAll(() => {
  // The test DOM has no object URLs; removing a track revokes its URL.
  URL.revokeObjectURL ??= () => {};
});

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

describe("fitLyricsToMediaEnd", () => {
  it.each<[string, [number, number | null][], (number | null)[][]]>([
    [
      "moves lyrics back by their overrun",
      [
        [40, 50],
        [120, 130],
      ],
      [
        [10, 20, 10, 20],
        [90, 100, 90, 100],
      ],
    ],
    [
      "never before 0",
      [
        [10, 20],
        [120, 130],
      ],
      [
        [0, 10, 0, 10],
        [110, 120, 110, 120],
      ],
    ],
    ["an open syllable counts at its start", [[101.5, null]], [[100, 100, 100, null]]],
  ])("%s", (_, input, expected) => {
    expect(spans(fitLyricsToMediaEnd(synced(...input), 100))).toEqual(expected);
  });

  it("rounds the shifted times", () => {
    expect(spans(fitLyricsToMediaEnd(synced([1.1, 100.3]), 100))).toEqual([[0.8, 100, 0.8, 100]]);
  });

  it.each<[string, LyricsLine[]]>([
    ["lyrics ending at the media end", synced([40, 100])],
    ["lyrics starting at 0", synced([0, 130])],
    [
      "nothing synced",
      [{ ...synced([1, 2])[0], syllables: [{ id: "s", text: "x", startTime: null, endTime: null }] }],
    ],
  ])("returns the very same list for %s", (_, lines) => {
    expect(fitLyricsToMediaEnd(lines, 100)).toBe(lines);
  });
});

describe("dropTrackSnapshots", () => {
  it("strips tracks and keeps the rest of each snapshot", () => {
    const lines = synced([1, 2]);
    const plain: HistorySnapshot = { lines, currentLineIndex: 1, currentSyllableIndex: 0 };
    const withTracks: HistorySnapshot = { lines, currentLineIndex: 2, currentSyllableIndex: 3, tracks: [] };
    const stripped = dropTrackSnapshots([plain, withTracks]);
    expect(stripped[0]).toBe(plain);
    expect(stripped[1]).toEqual({ lines, currentLineIndex: 2, currentSyllableIndex: 3 });
    expect("tracks" in stripped[1]).toBe(false);
    expect(withTracks.tracks).toEqual([]);
    const untouched = [plain];
    expect(dropTrackSnapshots(untouched)).toBe(untouched);
  });
});

describe("undo and redo of a trim", () => {
  function trimmedProject() {
    const track = audioTrack(200);
    store.getState().syncMasterTrack([track]);
    store.setState({ lines: synced([40, 50], [120, 130]), currentTime: 150 });
    store.getState().trimTrackEndAtCursor(track.id, 100);
    return track;
  }

  it("brings back lines and tracks in one step and seeks to the clock within the restored end", () => {
    const track = trimmedProject();
    const trimmed = store.getState();
    expect(trimmed.duration).toBe(100);
    expect(spans(trimmed.lines)[1]).toEqual([90, 100, 90, 100]);

    const seeks: number[] = [];
    const onSeek = (e: Event) => seeks.push((e as CustomEvent<{ time: number }>).detail.time);
    window.addEventListener("mirolune:seek", onSeek);
    try {
      runUndo();
      let s = store.getState();
      expect(s.tracks).toEqual([track]);
      expect(s.duration).toBe(200);
      expect(spans(s.lines)[1]).toEqual([120, 130, 120, 130]);
      expect(s.undoStack).toEqual([]);

      runRedo();
      s = store.getState();
      expect(s.tracks).toBe(trimmed.tracks);
      expect(s.duration).toBe(100);
      expect(s.lines).toBe(trimmed.lines);
      // After the undo the media ends at 200 (clock 150); after the redo at 100.
      expect(seeks).toEqual([150, 100]);

      // An undo of an edit that kept the tracks does not seek.
      store.getState().shiftLineSyllableTimes(0, 1);
      runUndo();
      expect(seeks).toHaveLength(2);
    } finally {
      window.removeEventListener("mirolune:seek", onSeek);
    }
  });

  it("restores the lines only once the track has been removed", () => {
    const track = trimmedProject();
    store.getState().removeTrack(track.id);
    store.getState().undo();
    const s = store.getState();
    expect(s.tracks).toEqual([]);
    expect(spans(s.lines)[1]).toEqual([120, 130, 120, 130]);
    // The redo snapshot was taken from a stack without tracks, so it holds none either.
    expect(s.redoStack.map((snap) => "tracks" in snap)).toEqual([false]);
  });
});

describe("undo and redo keys", () => {
  function press(init: KeyboardEventInit, target: EventTarget = window) {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    return event;
  }

  // Two edits, one undone: a Ctrl+Z leaves one on the redo stack more, a redo one less.
  function stacks() {
    const { undoStack, redoStack } = store.getState();
    return [undoStack.length, redoStack.length];
  }

  beforeEach(() => {
    store.setState({ lines: synced([1, 2]) });
    store.getState().shiftLineSyllableTimes(0, 1);
    store.getState().shiftLineSyllableTimes(0, 1);
    store.getState().undo();
  });

  it.each<[string, KeyboardEventInit, number[], boolean]>([
    ["Ctrl+Z undoes", { key: "z", ctrlKey: true }, [0, 2], true],
    ["Cmd+Z undoes", { key: "z", metaKey: true }, [0, 2], true],
    ["Ctrl+Y redoes", { key: "y", ctrlKey: true }, [2, 0], true],
    ["Ctrl+Shift+Z redoes", { key: "Z", ctrlKey: true, shiftKey: true }, [2, 0], true],
    ["Z alone passes", { key: "z" }, [1, 1], false],
    ["Ctrl+X passes", { key: "x", ctrlKey: true }, [1, 1], false],
  ])("%s", (_, init, expected, prevented) => {
    const { unmount } = renderHook(() => useUndoRedoShortcuts());
    expect(press(init).defaultPrevented).toBe(prevented);
    expect(stacks()).toEqual(expected);
    unmount();
    press({ key: "z", ctrlKey: true });
    expect(stacks()).toEqual(expected);
  });

  it("leaves typing in fields and recordings alone", () => {
    renderHook(() => useUndoRedoShortcuts());
    for (const tag of ["textarea", "input", "select"]) {
      const field = document.body.appendChild(document.createElement(tag));
      field.focus();
      expect(press({ key: "z", ctrlKey: true }, field).defaultPrevented).toBe(false);
      field.remove();
    }
    store.setState({ isRecording: true });
    expect(press({ key: "y", ctrlKey: true }).defaultPrevented).toBe(false);
    expect(stacks()).toEqual([1, 1]);
  });

  it("runs through runUndo so that a restored trim seeks", () => {
    const seek = vi.fn();
    window.addEventListener("mirolune:seek", seek);
    renderHook(() => useUndoRedoShortcuts());
    store.setState({ undoStack: [], redoStack: [] });
    store.getState().syncMasterTrack([audioTrack(200)]);
    store.getState().trimTrackEndAtCursor("track-a", 100);
    press({ key: "z", ctrlKey: true });
    window.removeEventListener("mirolune:seek", seek);
    expect(store.getState().duration).toBe(200);
    expect(seek).toHaveBeenCalledTimes(1);
  });
});
