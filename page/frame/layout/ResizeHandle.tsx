// The drag strip between two panes.
import type { MouseEvent } from "react";

export interface ResizeHandleProps {
  orientation: "vertical" | "horizontal";
  active: boolean;
  onMouseDown: (event: MouseEvent) => void;
}

export function ResizeHandle({ orientation, active, onMouseDown }: ResizeHandleProps) {
  const vertical = orientation === "vertical";
  const strip = vertical
    ? "-mx-0.5 w-1 cursor-col-resize self-stretch"
    : "-my-0.5 h-1 w-full cursor-row-resize";
  const line = vertical ? "inset-y-0 left-px right-0.5" : "inset-x-0 top-px bottom-0.5";
  return (
    <div
      role="separator"
      aria-orientation={vertical ? "vertical" : "horizontal"}
      data-resize-handle={orientation}
      data-active={active || undefined}
      onMouseDown={onMouseDown}
      className={`group relative z-10 shrink-0 select-none transition-colors duration-150 hover:bg-neon-glow ${strip} ${
        active ? "bg-neon-glow" : ""
      }`}
    >
      <div
        className={`absolute transition-colors duration-150 ${line} ${active ? "bg-neon-glow" : "bg-graphite-light"}`}
      />
    </div>
  );
}
