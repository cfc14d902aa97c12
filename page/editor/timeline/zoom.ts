// Zoom of the timeline in pixels per second, and the scroll position that keeps the playhead in place.
export const ZOOM_MIN = 20;
export const ZOOM_MAX = 320;
export const ZOOM_START = 200;
export const ZOOM_WHEEL_STEP = 20;

export function clampZoom(zoom: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

export function clampScroll(scroll: number, max: number): number {
  return Math.max(0, Math.min(scroll, Math.max(0, max)));
}

// A Ctrl+wheel turn: up (negative delta) zooms in. Null when the zoom is already at its limit.
export function wheelZoom(zoom: number, deltaY: number): number | null {
  const next = clampZoom(zoom + (deltaY < 0 ? ZOOM_WHEEL_STEP : -ZOOM_WHEEL_STEP));
  return next === zoom ? null : next;
}

// After a zoom from `zoom` to `nextZoom`, the scroll position that keeps time `time` at the same screen offset.
export function scrollAfterZoom(
  time: number,
  zoom: number,
  scroll: number,
  nextZoom: number,
  maxScroll: number,
): number {
  const offset = time * zoom - scroll;
  return clampScroll(time * nextZoom - offset, maxScroll);
}

// The scroll position that centres a time in the view.
export function scrollToCentre(time: number, zoom: number, viewWidth: number, maxScroll: number): number {
  return clampScroll(time * zoom - viewWidth / 2, maxScroll);
}
