// The editor's pane sizes, resized by dragging the handles and remembered across loads.
import { type MouseEvent as ReactMouseEvent, useCallback, useRef, useState } from "react";
import {
  clampPaneSize,
  LEFT_PANE,
  type PaneSizeRule,
  RIGHT_PANE,
  readPaneSize,
  TIMELINE_PANE,
  writePaneSize,
} from "./paneSizes";

type SizeFromPointer = (event: MouseEvent) => number;

/** One resizable size: its value, its drag flag and the starter for a handle's mouse press. */
function useResizableSize(rule: PaneSizeRule, fromPointer: SizeFromPointer) {
  const [size, setSize] = useState(() => readPaneSize(rule));
  const [dragging, setDragging] = useState(false);
  const sizeRef = useRef(size);
  sizeRef.current = size;

  const start = useCallback(
    (event: ReactMouseEvent) => {
      event.preventDefault();
      setDragging(true);
      let last = sizeRef.current;
      const onMove = (move: MouseEvent) => {
        last = clampPaneSize(rule, fromPointer(move));
        setSize(last);
      };
      const onUp = () => {
        setDragging(false);
        window.removeEventListener("mousemove", onMove);
        window.removeEventListener("mouseup", onUp);
        writePaneSize(rule, last);
      };
      window.addEventListener("mousemove", onMove);
      window.addEventListener("mouseup", onUp);
    },
    [rule, fromPointer],
  );

  return [size, dragging, start] as const;
}

const leftFromPointer: SizeFromPointer = (e) => e.clientX;
const rightFromPointer: SizeFromPointer = (e) => window.innerWidth - e.clientX;
const timelineFromPointer: SizeFromPointer = (e) => window.innerHeight - e.clientY;

export function usePanelLayout() {
  const [leftWidth, isDraggingLeft, startResizeLeft] = useResizableSize(LEFT_PANE, leftFromPointer);
  const [rightWidth, isDraggingRight, startResizeRight] = useResizableSize(RIGHT_PANE, rightFromPointer);
  const [timelineHeight, isDraggingTimeline, startResizeTimeline] = useResizableSize(
    TIMELINE_PANE,
    timelineFromPointer,
  );
  return {
    leftWidth,
    rightWidth,
    timelineHeight,
    isDraggingLeft,
    isDraggingRight,
    isDraggingTimeline,
    startResizeLeft,
    startResizeRight,
    startResizeTimeline,
  };
}
