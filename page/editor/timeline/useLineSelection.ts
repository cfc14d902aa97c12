// Which lines of the syllable lane are selected: clicks, the marquee, Ctrl+A over the lane, Escape, and
// the Delete key with its confirmation.
import {
  type MouseEvent as ReactMouseEvent,
  type RefObject,
  useCallback,
  useEffect,
  useRef,
  useState,
} from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import { isEditableTarget } from "../../frame/widgets/selectionGuard";
import { deriveLineTimes } from "../lyrics/grammar";
import type { LyricsLine } from "../lyrics/types";
import { DRAG_START_PX, linesInRect, type Rect } from "./laneGeometry";

type Press = ReactMouseEvent | MouseEvent | { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean };

const isAdditive = (event: Press) => event.shiftKey || event.ctrlKey || event.metaKey;

export interface LineSelection {
  selectedLines: ReadonlySet<number>;
  marqueeRef: RefObject<HTMLDivElement | null>;
  onLaneMouseDown: (event: ReactMouseEvent) => void;
  onLaneMouseEnter: () => void;
  onLaneMouseLeave: () => void;
  selectLine: (l: number, event: Press) => void;
  confirmOpen: boolean;
  confirmDelete: () => void;
  cancelDelete: () => void;
}

// The lines with their selected lines' times cleared; every other line is kept as it is.
export function clearLinesTiming(lines: readonly LyricsLine[], selected: ReadonlySet<number>): LyricsLine[] {
  return lines.map((line, l) =>
    selected.has(l)
      ? deriveLineTimes({
          ...line,
          syllables: line.syllables.map((s) => ({ ...s, startTime: null, endTime: null })),
        })
      : line,
  );
}

function sameLineIds(a: readonly LyricsLine[], b: readonly LyricsLine[]): boolean {
  return a.length === b.length && a.every((line, l) => line.id === b[l].id);
}

// Marks lines on the lane while a marquee is drawn, without a render per pointer move.
function markMarquee(lane: HTMLElement | null, lines: ReadonlySet<number>): void {
  if (!lane) return;
  for (const band of lane.querySelectorAll<HTMLElement>("[data-band]")) {
    if (lines.has(Number(band.dataset.band))) band.setAttribute("data-marquee", "");
    else band.removeAttribute("data-marquee");
  }
}

export function useLineSelection({
  laneRef,
  rootRef,
  lines,
  zoom,
  rowCount,
}: {
  laneRef: RefObject<HTMLDivElement | null>;
  rootRef: RefObject<HTMLElement | null>;
  lines: LyricsLine[];
  zoom: number;
  rowCount: number;
}): LineSelection {
  const [selectedLines, setSelectedLines] = useState<ReadonlySet<number>>(() => new Set());
  const [confirmOpen, setConfirmOpen] = useState(false);
  const marqueeRef = useRef<HTMLDivElement | null>(null);
  const pointerOverLane = useRef(false);
  const latest = useRef({ lines, zoom, rowCount, selectedLines, confirmOpen });
  latest.current = { lines, zoom, rowCount, selectedLines, confirmOpen };

  // New lines (an import, a new text, a loaded project) are not the lines that were selected; timing edits
  // keep every line's id and the selection with it.
  const [seenLines, setSeenLines] = useState(lines);
  if (seenLines !== lines) {
    setSeenLines(lines);
    if (selectedLines.size > 0 && !sameLineIds(seenLines, lines)) setSelectedLines(new Set());
  }

  const selectLine = useCallback((l: number, event: Press) => {
    setSelectedLines((current) => {
      if (!isAdditive(event)) return new Set([l]);
      const next = new Set(current);
      if (next.has(l)) next.delete(l);
      else next.add(l);
      return next;
    });
  }, []);

  const onLaneMouseDown = useCallback(
    (event: ReactMouseEvent) => {
      if (event.button !== 0) return;
      const target = event.target as HTMLElement;
      if (target.closest("[data-resize],[data-band],[data-boundary]")) return;
      const lane = laneRef.current;
      if (!lane) return;
      const additive = isAdditive(event);
      const base = additive ? new Set(latest.current.selectedLines) : new Set<number>();
      setSelectedLines(base);
      const openLine = target.closest<HTMLElement>("[data-open-line]")?.dataset.openLine;
      const box = lane.getBoundingClientRect();
      const origin = { x: event.clientX - box.left, y: event.clientY - box.top };
      const press = { shiftKey: event.shiftKey, ctrlKey: event.ctrlKey, metaKey: event.metaKey };
      let dragging = false;
      let inside = new Set<number>();
      const rectTo = (e: MouseEvent): Rect => {
        const now = lane.getBoundingClientRect();
        const x = e.clientX - now.left;
        const y = e.clientY - now.top;
        return {
          x: Math.min(origin.x, x),
          y: Math.min(origin.y, y),
          width: Math.abs(x - origin.x),
          height: Math.abs(y - origin.y),
        };
      };
      const onMove = (e: MouseEvent) => {
        const rect = rectTo(e);
        if (!dragging && Math.hypot(rect.width, rect.height) < DRAG_START_PX) return;
        dragging = true;
        const marquee = marqueeRef.current;
        if (marquee) {
          Object.assign(marquee.style, {
            display: "block",
            left: `${rect.x}px`,
            top: `${rect.y}px`,
            width: `${rect.width}px`,
            height: `${rect.height}px`,
          });
        }
        const { lines: current, zoom: z, rowCount: rows } = latest.current;
        inside = linesInRect(current, rect, z, rows);
        markMarquee(lane, inside);
      };
      const onUp = () => {
        window.removeEventListener("mousemove", onMove);
        window.removeEventListener("mouseup", onUp);
        if (marqueeRef.current) marqueeRef.current.style.display = "none";
        markMarquee(lane, new Set());
        if (dragging) setSelectedLines(new Set([...base, ...inside]));
        else if (openLine !== undefined) {
          setSelectedLines(() => {
            const l = Number(openLine);
            if (!isAdditive(press)) return new Set([l]);
            const next = new Set(base);
            if (next.has(l)) next.delete(l);
            else next.add(l);
            return next;
          });
        }
      };
      window.addEventListener("mousemove", onMove);
      window.addEventListener("mouseup", onUp);
    },
    [laneRef],
  );

  const cancelDelete = useCallback(() => setConfirmOpen(false), []);
  const confirmDelete = useCallback(() => {
    const state = useProjectStore.getState();
    state.setLines(clearLinesTiming(state.lines, latest.current.selectedLines));
    setSelectedLines(new Set());
    setConfirmOpen(false);
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const { confirmOpen: open, selectedLines: selected, lines: current } = latest.current;
      if (open) return;
      if (event.key === "Escape") {
        setSelectedLines(new Set());
        return;
      }
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "a") {
        if (!pointerOverLane.current) return;
        event.preventDefault();
        const focused = document.activeElement;
        if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
        const timed = new Set<number>();
        current.forEach((line, l) => {
          if (line.syllables.some((s) => s.startTime !== null && s.endTime !== null)) timed.add(l);
        });
        if (timed.size > 0) setSelectedLines(timed);
        return;
      }
      if (event.key === "Delete") {
        if (useProjectStore.getState().isRecording || selected.size === 0) return;
        if (isEditableTarget(event.target) || isEditableTarget(document.activeElement)) return;
        event.preventDefault();
        setConfirmOpen(true);
      }
    };
    const onMouseDown = (event: MouseEvent) => {
      if (latest.current.confirmOpen) return;
      const root = rootRef.current;
      if (root && event.target instanceof Node && !root.contains(event.target)) {
        if (latest.current.selectedLines.size > 0) setSelectedLines(new Set());
      }
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("mousedown", onMouseDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("mousedown", onMouseDown);
    };
  }, [rootRef]);

  return {
    selectedLines,
    marqueeRef,
    onLaneMouseDown,
    onLaneMouseEnter: () => {
      pointerOverLane.current = true;
    },
    onLaneMouseLeave: () => {
      pointerOverLane.current = false;
    },
    selectLine,
    confirmOpen,
    confirmDelete,
    cancelDelete,
  };
}
