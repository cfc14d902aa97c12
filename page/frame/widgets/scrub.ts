// The arithmetic of the drag-to-change numeric input.

/** Pixels a drag must travel before it counts as a drag rather than a click. */
export const SCRUB_THRESHOLD_PX = 3;

/** The nearest multiple of `step` (when `step` > 0), rounded to 4 decimals to drop float noise. */
export function snapToStep(value: number, step: number): number {
  if (!(step > 0)) return value;
  return Math.round(Math.round(value / step) * step * 10000) / 10000;
}

export function clamp(value: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, value));
}

/** The value after dragging `dx` pixels from `startValue`. */
export function scrubValue(
  startValue: number,
  dx: number,
  { step, pxPerStep, min, max }: { step: number; pxPerStep: number; min: number; max: number },
): number {
  const steps = Math.round(dx / pxPerStep);
  return clamp(snapToStep(startValue + steps * step, step), min, max);
}
