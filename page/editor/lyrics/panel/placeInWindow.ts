// Where a menu opened at the pointer goes so that it stays at least 8 px inside the window.
export const WINDOW_MARGIN_PX = 8;

export function placeInWindow(
  x: number,
  y: number,
  width: number,
  height: number,
  windowWidth = window.innerWidth,
  windowHeight = window.innerHeight,
): { left: number; top: number } {
  const inside = (at: number, size: number, room: number) =>
    Math.max(WINDOW_MARGIN_PX, Math.min(at, room - size - WINDOW_MARGIN_PX));
  return { left: inside(x, width, windowWidth), top: inside(y, height, windowHeight) };
}
