// A press followed on the whole window until the release: the drag state lives in the handler that started it.
import { DRAG_START_PX } from "./laneGeometry";

export interface DragCallbacks {
  // Called with the horizontal movement since the press, once the drag has started.
  onMove: (dx: number, event: MouseEvent) => void;
  // `moved` is false for a press that never became a drag.
  onEnd: (moved: boolean, event: MouseEvent) => void;
  onStart?: () => void;
  // "any": the first horizontal movement starts the drag; "threshold": 4 px horizontally from the press.
  start?: "any" | "threshold";
}

export function followPointer(press: { clientX: number }, callbacks: DragCallbacks): void {
  const originX = press.clientX;
  let moved = false;
  const onMove = (event: MouseEvent) => {
    const dx = event.clientX - originX;
    if (!moved) {
      const needed = callbacks.start === "threshold" ? DRAG_START_PX : 1;
      if (Math.abs(dx) < needed) return;
      moved = true;
      callbacks.onStart?.();
    }
    callbacks.onMove(dx, event);
  };
  const onUp = (event: MouseEvent) => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", onUp);
    callbacks.onEnd(moved, event);
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", onUp);
}

// Remembers the inline styles it changes, to put them back at the release.
export class StyleJournal {
  private saved = new Map<HTMLElement, Map<string, string>>();

  set(
    element: HTMLElement | null | undefined,
    property: "left" | "width" | "transform",
    value: string,
  ): void {
    if (!element) return;
    let styles = this.saved.get(element);
    if (!styles) {
      styles = new Map();
      this.saved.set(element, styles);
    }
    if (!styles.has(property)) styles.set(property, element.style[property]);
    element.style[property] = value;
  }

  restore(): void {
    for (const [element, styles] of this.saved) {
      for (const [property, value] of styles) element.style[property as "left"] = value;
    }
    this.saved.clear();
  }
}

// The lane's elements, found by the attributes the lane gives them.
export function blockElement(lane: HTMLElement | null, l: number, k: number): HTMLElement | null {
  return lane?.querySelector<HTMLElement>(`[data-syl="${l}-${k}"]`) ?? null;
}

export function bandElement(lane: HTMLElement | null, l: number): HTMLElement | null {
  return lane?.querySelector<HTMLElement>(`[data-band="${l}"]`) ?? null;
}

export function boundaryElement(lane: HTMLElement | null, l: number, k: number): HTMLElement | null {
  return lane?.querySelector<HTMLElement>(`[data-boundary="${l}-${k}"]`) ?? null;
}

// Every element of a line that moves with it: its blocks, boundary handles and band.
export function lineElements(lane: HTMLElement | null, l: number): HTMLElement[] {
  return lane ? Array.from(lane.querySelectorAll<HTMLElement>(`[data-line="${l}"]`)) : [];
}
