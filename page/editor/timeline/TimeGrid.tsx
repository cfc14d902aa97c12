// A rule at every whole second behind all lanes; every fifth is stronger and labelled.
import { memo } from "react";

export const TimeGrid = memo(function TimeGrid({
  duration,
  zoom,
  totalWidth,
}: {
  duration: number;
  zoom: number;
  totalWidth: number;
}) {
  const seconds = Array.from({ length: Math.ceil(duration) + 1 }, (_, i) => i);
  return (
    <div
      className="pointer-events-none absolute inset-y-0 left-0"
      style={{ width: totalWidth }}
      aria-hidden="true"
    >
      {seconds.map((second) => {
        const strong = second % 5 === 0;
        return (
          <div
            key={second}
            className={`absolute inset-y-0 w-px ${strong ? "bg-white/[0.06]" : "bg-white/[0.025]"}`}
            style={{ left: second * zoom }}
          >
            {strong && (
              <span className="absolute bottom-0.5 left-1 font-mono text-[9px] text-white/30">{second}s</span>
            )}
          </div>
        );
      })}
    </div>
  );
});
