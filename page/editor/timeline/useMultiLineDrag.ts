// Dragging bands: with several lines selected and the pressed one among them, all selected lines move
// together in one undo step; otherwise the pressed line moves alone.

import { type MouseEvent as ReactMouseEvent, useCallback, useRef } from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import { clamp } from "../../frame/widgets/scrub";
import { bandRect, groupDragRange, lineGroups, rowOf } from "./laneGeometry";
import { followPointer, lineElements, StyleJournal } from "./pointerDrag";

type Press = ReactMouseEvent | MouseEvent;

export interface MultiLineDragOptions {
  zoom: number;
  selectedLines: ReadonlySet<number>;
  allowOverlap: boolean;
  laneRef: { current: HTMLElement | null };
  handleGroupDrag: (event: Press, l: number, rowCount: number) => void;
  showDragGuide: (x: number, width: number) => void;
  hideDragGuide: () => void;
}

export function useMultiLineDrag(options: MultiLineDragOptions): {
  handleLineDragStart: (event: Press, l: number) => void;
} {
  const latest = useRef(options);
  latest.current = options;

  const handleLineDragStart = useCallback((event: Press, l: number) => {
    const { zoom, selectedLines, allowOverlap, laneRef, handleGroupDrag, showDragGuide, hideDragGuide } =
      latest.current;
    const rowCount = allowOverlap ? 2 : 1;
    if (!(selectedLines.has(l) && selectedLines.size > 1)) {
      handleGroupDrag(event, l, rowCount);
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    // The groups as they are now: the press may just have closed the line being recorded.
    const groups = lineGroups(useProjectStore.getState().lines);
    const pressed = groups.find((g) => g.lineIndex === l);
    if (!pressed) return;
    const { lower, upper } = groupDragRange(groups, selectedLines, rowCount);
    const chosen = [...selectedLines].sort((a, b) => a - b);
    const elements = chosen.flatMap((line) => lineElements(laneRef.current, line));
    const band = bandRect(pressed.start, pressed.end, rowOf(l, rowCount), zoom);
    const journal = new StyleJournal();
    let delta = 0;
    followPointer(event, {
      onMove: (dx) => {
        delta = clamp(dx / zoom, lower, upper);
        for (const element of elements) journal.set(element, "transform", `translateX(${delta * zoom}px)`);
        showDragGuide(band.x + delta * zoom, band.width);
      },
      onEnd: (moved) => {
        hideDragGuide();
        journal.restore();
        if (moved && delta !== 0) useProjectStore.getState().shiftMultipleLinesSyllableTimes(chosen, delta);
      },
    });
  }, []);

  return { handleLineDragStart };
}
