// The timeline's view state (zoom, measured size, the element references) and the syllable lane's drag
// handlers. Drags move page elements only; the store changes once, on release.

import {
  type MouseEvent as ReactMouseEvent,
  type RefObject,
  useCallback,
  useEffect,
  useRef,
  useState,
} from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import { clamp } from "../../frame/widgets/scrub";
import type { LyricsLine } from "../lyrics/types";
import {
  bandBounds,
  blockBounds,
  lineGroups,
  lineSpan,
  moveBlock,
  moveBoundary,
  resizeEnd,
  resizeStart,
} from "./laneGeometry";
import {
  bandElement,
  blockElement,
  boundaryElement,
  followPointer,
  lineElements,
  StyleJournal,
} from "./pointerDrag";
import { clampZoom, ZOOM_START } from "./zoom";

export const FALLBACK_VIEW_HEIGHT_PX = 120;

export interface EditingSyllable {
  lineIdx: number;
  sylIdx: number;
  text: string;
}

type Press = ReactMouseEvent | MouseEvent;

export interface TimelineDrag {
  zoom: number;
  setZoom: (zoom: number) => void;
  zoomRef: RefObject<number>;
  containerWidth: number;
  containerHeight: number;
  scrollRef: RefObject<HTMLDivElement | null>;
  contentRef: RefObject<HTMLDivElement | null>;
  playheadRef: RefObject<HTMLDivElement | null>;
  guideRef: RefObject<HTMLDivElement | null>;
  laneRef: RefObject<HTMLDivElement | null>;
  editingSyl: EditingSyllable | null;
  setEditingSyl: (value: EditingSyllable | null) => void;
  handleBlockDrag: (event: Press, l: number, k: number, edge: "start" | "end") => void;
  handleBlockMoveDrag: (
    event: Press,
    l: number,
    k: number,
    onClick: (l: number, event: Press) => void,
  ) => void;
  handleGroupDrag: (event: Press, l: number, rowCount: number) => void;
  handleBoundaryDrag: (event: Press, l: number, k: number) => void;
  handleEditClick: (l: number, k: number) => void;
  handleSaveEdit: (text: string) => void;
  showDragGuide: (x: number, width: number) => void;
  hideDragGuide: () => void;
}

function stopPress(event: Press): void {
  event.preventDefault();
  event.stopPropagation();
}

const px = (value: number) => `${value}px`;

export function useTimelineDrag(): TimelineDrag {
  const [zoom, setZoomState] = useState(ZOOM_START);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;
  const [size, setSize] = useState({ width: 0, height: FALLBACK_VIEW_HEIGHT_PX });
  const [editingSyl, setEditingSyl] = useState<EditingSyllable | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const playheadRef = useRef<HTMLDivElement | null>(null);
  const guideRef = useRef<HTMLDivElement | null>(null);
  const laneRef = useRef<HTMLDivElement | null>(null);

  const setZoom = useCallback((next: number) => setZoomState(clampZoom(next)), []);

  useEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const measure = () =>
      setSize({ width: element.clientWidth, height: element.clientHeight || FALLBACK_VIEW_HEIGHT_PX });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const showDragGuide = useCallback((x: number, width: number) => {
    const guide = guideRef.current;
    if (!guide) return;
    guide.style.left = px(x);
    guide.style.width = px(Math.max(1, width));
    guide.style.display = "block";
  }, []);

  const hideDragGuide = useCallback(() => {
    if (guideRef.current) guideRef.current.style.display = "none";
  }, []);

  // The line's band follows the span of its closed blocks, one of them at [start, end].
  const bandFollows = (
    journal: StyleJournal,
    line: LyricsLine,
    l: number,
    k: number,
    start: number,
    end: number,
  ) => {
    const z = zoomRef.current;
    let from = start;
    let to = end;
    line.syllables.forEach((s, i) => {
      if (i === k || s.startTime === null || s.endTime === null) return;
      from = Math.min(from, s.startTime);
      to = Math.max(to, s.endTime);
    });
    const band = bandElement(laneRef.current, l);
    journal.set(band, "left", px(from * z - 1));
    journal.set(band, "width", px((to - from) * z + 2));
  };

  const closedSyllable = (l: number, k: number) => {
    const line = useProjectStore.getState().lines[l];
    const s = line?.syllables[k];
    if (!line || !s || s.startTime === null || s.endTime === null) return null;
    return { line, start: s.startTime, end: s.endTime };
  };

  const handleBlockDrag = useCallback(
    (event: Press, l: number, k: number, edge: "start" | "end") => {
      if (event.button !== 0) return;
      stopPress(event);
      const found = closedSyllable(l, k);
      if (!found) return;
      const { line, start, end } = found;
      const bounds = blockBounds(line, k);
      const journal = new StyleJournal();
      let span: [number, number] = [start, end];
      followPointer(event, {
        onMove: (dx) => {
          const z = zoomRef.current;
          const delta = dx / z;
          span =
            edge === "start"
              ? [resizeStart(start, end, delta, bounds), end]
              : [start, resizeEnd(start, end, delta, bounds)];
          const block = blockElement(laneRef.current, l, k);
          journal.set(block, "left", px(span[0] * z));
          journal.set(block, "width", px((span[1] - span[0]) * z));
          bandFollows(journal, line, l, k, span[0], span[1]);
          showDragGuide(span[0] * z, (span[1] - span[0]) * z);
        },
        onEnd: (moved) => {
          hideDragGuide();
          journal.restore();
          if (moved) useProjectStore.getState().updateSyllableTime(l, k, span[0], span[1]);
        },
      });
    },
    [showDragGuide, hideDragGuide],
  );

  const handleBlockMoveDrag = useCallback(
    (event: Press, l: number, k: number, onClick: (l: number, event: Press) => void) => {
      stopPress(event);
      if (event.button !== 0) return;
      const found = closedSyllable(l, k);
      if (!found) return;
      const { line, start, end } = found;
      const bounds = blockBounds(line, k);
      const journal = new StyleJournal();
      const band = bandElement(laneRef.current, l);
      let span: [number, number] = [start, end];
      const press = { shiftKey: event.shiftKey, ctrlKey: event.ctrlKey, metaKey: event.metaKey } as Press;
      followPointer(event, {
        start: "threshold",
        onStart: () => band?.setAttribute("data-dragging", ""),
        onMove: (dx) => {
          const z = zoomRef.current;
          span = moveBlock(start, end, dx / z, bounds);
          journal.set(blockElement(laneRef.current, l, k), "left", px(span[0] * z));
          bandFollows(journal, line, l, k, span[0], span[1]);
          showDragGuide(span[0] * z, (span[1] - span[0]) * z);
        },
        onEnd: (moved) => {
          band?.removeAttribute("data-dragging");
          hideDragGuide();
          journal.restore();
          if (moved) useProjectStore.getState().updateSyllableTime(l, k, span[0], span[1]);
          else onClick(l, press);
        },
      });
    },
    [showDragGuide, hideDragGuide],
  );

  const handleBoundaryDrag = useCallback(
    (event: Press, l: number, k: number) => {
      if (event.button !== 0) return;
      stopPress(event);
      const line = useProjectStore.getState().lines[l];
      const left = line?.syllables[k];
      const right = line?.syllables[k + 1];
      if (!left || !right || left.startTime === null || left.endTime === null || right.endTime === null)
        return;
      const a = left.startTime;
      const d = left.endTime;
      const b = right.endTime;
      const journal = new StyleJournal();
      let boundary = d;
      followPointer(event, {
        onMove: (dx) => {
          const z = zoomRef.current;
          boundary = moveBoundary(a, d, b, dx / z);
          const lane = laneRef.current;
          journal.set(blockElement(lane, l, k), "width", px((boundary - a) * z));
          journal.set(blockElement(lane, l, k + 1), "left", px(boundary * z));
          journal.set(blockElement(lane, l, k + 1), "width", px((b - boundary) * z));
          journal.set(boundaryElement(lane, l, k), "left", px(boundary * z - 2));
          showDragGuide(boundary * z, 1);
        },
        onEnd: (moved) => {
          hideDragGuide();
          journal.restore();
          if (moved) useProjectStore.getState().updateAdjacentSyllableBoundary(l, k, boundary);
        },
      });
    },
    [showDragGuide, hideDragGuide],
  );

  const handleGroupDrag = useCallback(
    (event: Press, l: number, rowCount: number) => {
      stopPress(event);
      const lines = useProjectStore.getState().lines;
      const span = lines[l] ? lineSpan(lines[l]) : null;
      if (!span) return;
      const groups = lineGroups(lines);
      const index = groups.findIndex((g) => g.lineIndex === l);
      const bounds = bandBounds(groups, index, rowCount);
      const low = bounds.low - span.start;
      const high = bounds.high - span.end;
      const journal = new StyleJournal();
      const elements = lineElements(laneRef.current, l);
      let delta = 0;
      followPointer(event, {
        onMove: (dx) => {
          const z = zoomRef.current;
          delta = clamp(dx / z, low, high);
          for (const element of elements) journal.set(element, "transform", `translateX(${delta * z}px)`);
          showDragGuide((span.start + delta) * z, (span.end - span.start) * z);
        },
        onEnd: (moved) => {
          hideDragGuide();
          journal.restore();
          if (moved && delta !== 0) useProjectStore.getState().shiftLineSyllableTimes(l, delta);
        },
      });
    },
    [showDragGuide, hideDragGuide],
  );

  const handleEditClick = useCallback((l: number, k: number) => {
    const s = useProjectStore.getState().lines[l]?.syllables[k];
    if (s) setEditingSyl({ lineIdx: l, sylIdx: k, text: s.text });
  }, []);

  const editingRef = useRef(editingSyl);
  editingRef.current = editingSyl;
  const handleSaveEdit = useCallback((text: string) => {
    const editing = editingRef.current;
    if (!editing) return;
    useProjectStore.getState().updateSyllableText(editing.lineIdx, editing.sylIdx, text);
    setEditingSyl(null);
  }, []);

  return {
    zoom,
    setZoom,
    zoomRef,
    containerWidth: size.width,
    containerHeight: size.height,
    scrollRef,
    contentRef,
    playheadRef,
    guideRef,
    laneRef,
    editingSyl,
    setEditingSyl,
    handleBlockDrag,
    handleBlockMoveDrag,
    handleGroupDrag,
    handleBoundaryDrag,
    handleEditClick,
    handleSaveEdit,
    showDragGuide,
    hideDragGuide,
  };
}
