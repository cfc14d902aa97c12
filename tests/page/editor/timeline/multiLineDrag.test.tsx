// A group drag of selected lines is bounded by the line groups as they are at the press: a press that first
// closes the line being recorded makes that line a group the drag may not pass.
import { renderHook } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import { useMultiLineDrag } from "../../../../page/editor/timeline/useMultiLineDrag";
import { useProjectStore } from "../../../../page/frame/store/projectStore";

const store = useProjectStore;

function line(i: number, times: [number, number | null][], sealed: boolean): LyricsLine {
  const syllables = times.map(([start, end], k) => ({
    id: `s${i}-${k}`,
    text: `w${k}`,
    startTime: start,
    endTime: end,
  }));
  return {
    id: `l${i}`,
    text: syllables.map((s) => s.text).join(" "),
    syllables,
    startTime: times[0][0],
    endTime: sealed ? (times[times.length - 1][1] as number) : null,
    isVerseStart: i === 0,
  };
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

test("with one row, selected lines stop at the end of the line the press has just closed", () => {
  // Line 1 is being recorded: its one word is open, so until the press it has no group at all.
  store.setState({
    lines: [
      line(0, [[1, 2]], true),
      line(1, [[3, null]], false),
      line(2, [[5, 6]], true),
      line(3, [[7, 8]], true),
    ],
    syncMode: "word",
    isRecording: true,
    currentLineIndex: 1,
    currentTime: 4,
  });
  const { result } = renderHook(() =>
    useMultiLineDrag({
      zoom: 100,
      selectedLines: new Set([2, 3]),
      allowOverlap: false,
      laneRef: { current: null },
      handleGroupDrag: vi.fn(),
      showDragGuide: vi.fn(),
      hideDragGuide: vi.fn(),
    }),
  );

  // The band's press: line 2 becomes current, which closes line 1 at the clock (4 s); then the drag.
  store.getState().setCurrentLineIndex(2);
  const press = new MouseEvent("mousedown", { clientX: 500 });
  result.current.handleLineDragStart(press, 2);
  window.dispatchEvent(new MouseEvent("mousemove", { clientX: 0 }));
  window.dispatchEvent(new MouseEvent("mouseup", { clientX: 0 }));

  const starts = store.getState().lines.map((l) => l.syllables[0].startTime);
  const ends = store.getState().lines.map((l) => l.syllables[0].endTime);
  expect(starts).toEqual([1, 3, 4, 6]);
  expect(ends).toEqual([2, 4, 5, 7]);
});
