import { memo } from "react";

const STRONG = "rgba(255, 255, 255, 0.06)";
const WEAK = "rgba(255, 255, 255, 0.025)";

/**
 * The block of the five seconds from `start`: its left edge, its width and its lines as a background, the
 * fifth-second line first, then one a second.
 */
export function gridBackground(
  start: number,
  last: number,
  zoom: number,
): { left: number; width: number; background: string } {
  const left = Math.round(start * zoom);
  const stops = [`${STRONG} 0 1px`];
  let end = 1;
  for (let second = start + 1; second < start + 5 && second <= last; second++) {
    const x = Math.round(second * zoom) - left;
    stops.push(`transparent ${end}px ${x}px`, `${WEAK} ${x}px ${x + 1}px`);
    end = x + 1;
  }
  return {
    left,
    width: end,
    background: `linear-gradient(to right, ${stops.join(", ")}, transparent ${end}px)`,
  };
}

/**
 * A faint line at every second and a stronger one with its time at every fifth. One element per five seconds, its
 * lines drawn as its background: adding a four-minute song adds some fifty elements to the page, not three hundred.
 */
export const TimeGrid = memo(function TimeGrid({
  duration,
  zoom,
  totalWidth,
}: {
  duration: number;
  zoom: number;
  totalWidth: number;
}) {
  const last = Math.ceil(duration);
  const starts = Array.from({ length: Math.floor(last / 5) + 1 }, (_, i) => i * 5);
  return (
    <div
      className="pointer-events-none absolute inset-y-0 left-0"
      style={{ width: totalWidth }}
      aria-hidden="true"
    >
      {starts.map((start) => {
        const { left, width, background } = gridBackground(start, last, zoom);
        return (
          <div
            key={start}
            className="absolute inset-y-0 flex items-end whitespace-nowrap pb-0.5 pl-1 font-mono text-[9px] text-white/30"
            style={{ left, width, backgroundImage: background }}
          >
            {start}s
          </div>
        );
      })}
    </div>
  );
});
