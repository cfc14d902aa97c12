// Dragging a lyric row on the stage moves the style's position or row offsets, live.
import {
  type MouseEvent as ReactMouseEvent,
  type RefObject,
  useCallback,
  useEffect,
  useRef,
  useState,
} from "react";
import { createPortal } from "react-dom";
import { useProjectStore } from "../../frame/store/projectStore";
import type { StyleConfig } from "../styleConfig";
import { draggedOffsets, rectOutside } from "./previewRules";

export type DragTarget = "group" | "row1" | "row2";

const FIELDS: Record<DragTarget, [keyof StyleConfig, keyof StyleConfig]> = {
  group: ["positionX", "positionY"],
  row1: ["row1OffsetX", "row1OffsetY"],
  row2: ["row2OffsetX", "row2OffsetY"],
};

export interface DragRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface PositionDrag {
  onMouseDown: (event: ReactMouseEvent<HTMLElement>) => void;
  isDragging: boolean;
  containerEl: HTMLElement | null;
  rect: DragRect | null;
  containerSize: { width: number; height: number };
}

interface DragState {
  isDragging: boolean;
  containerEl: HTMLElement | null;
  rect: DragRect | null;
  containerSize: { width: number; height: number };
}

const IDLE: DragState = {
  isDragging: false,
  containerEl: null,
  rect: null,
  containerSize: { width: 0, height: 0 },
};

export function usePositionDrag({
  scale,
  designHeight,
  target,
  wrapperRef,
}: {
  scale: number;
  designHeight: number;
  target: DragTarget;
  wrapperRef: RefObject<HTMLElement | null>;
}): PositionDrag {
  const [state, setState] = useState<DragState>(IDLE);
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const onMouseDown = useCallback(
    (event: ReactMouseEvent<HTMLElement>) => {
      if (event.button !== 0) return;
      const row = wrapperRef.current ?? event.currentTarget;
      const stage = row.closest<HTMLElement>('[data-preview-el="canvas-player"]');
      if (!stage) return;
      event.preventDefault();
      event.stopPropagation();
      const [fx, fy] = FIELDS[target];
      const style = useProjectStore.getState().styleConfig;
      const start = { x: Number(style[fx]) || 0, y: Number(style[fy]) || 0 };
      const sx = event.clientX;
      const sy = event.clientY;
      const r = row.getBoundingClientRect();
      const sr = stage.getBoundingClientRect();
      const cs = getComputedStyle(row);
      const padL = Number.parseFloat(cs.paddingLeft) || 0;
      const padR = Number.parseFloat(cs.paddingRight) || 0;
      const rect0: DragRect = {
        left: r.left - sr.left + padL,
        top: r.top - sr.top,
        width: r.width - padL - padR,
        height: r.height,
      };
      setState({
        isDragging: true,
        containerEl: stage,
        rect: rect0,
        containerSize: { width: sr.width, height: sr.height },
      });
      const onMove = (e: MouseEvent) => {
        const dx = e.clientX - sx;
        const dy = e.clientY - sy;
        const next = draggedOffsets(start, dx, dy, scale, designHeight);
        useProjectStore.getState().updateStyleConfig({ [fx]: next.x, [fy]: next.y });
        setState((s) => ({ ...s, rect: { ...rect0, left: rect0.left + dx, top: rect0.top + dy } }));
      };
      const onUp = () => {
        cleanup.current?.();
        setState(IDLE);
      };
      cleanup.current?.();
      window.addEventListener("mousemove", onMove);
      window.addEventListener("mouseup", onUp);
      cleanup.current = () => {
        window.removeEventListener("mousemove", onMove);
        window.removeEventListener("mouseup", onUp);
        cleanup.current = null;
      };
    },
    [scale, designHeight, target, wrapperRef],
  );

  return { onMouseDown, ...state };
}

/** The dashed rectangle of a dragged row, drawn into the stage; warning-tinted when it leaves the stage. */
export function PositionDragOverlay({ drag }: { drag: PositionDrag }) {
  if (!drag.isDragging || !drag.containerEl || !drag.rect) return null;
  const outside = rectOutside(drag.rect, drag.containerSize);
  return createPortal(
    <div
      data-preview-el="position-drag-overlay"
      data-outside={outside ? "true" : "false"}
      style={{
        position: "absolute",
        left: drag.rect.left,
        top: drag.rect.top,
        width: drag.rect.width,
        height: drag.rect.height,
        border: "2px dashed #ff3621",
        background: outside ? "rgba(255, 54, 33, 0.1)" : undefined,
        opacity: outside ? 1 : 0.6,
        pointerEvents: "none",
        zIndex: 5,
      }}
    />,
    drag.containerEl,
  );
}
