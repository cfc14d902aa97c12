// Hears the "mirolune:seek" window signal: moves the master element and the clock to the given time.
import { type RefObject, useEffect, useRef } from "react";
import { onSignal } from "../../frame/bridge";
import { seekMaster } from "./masterClock";

// `afterSeek` lets the listener follow the new time (the timeline scrolls it into view).
export function useSeekSignal(
  elementRef: RefObject<HTMLMediaElement | null>,
  afterSeek?: (time: number) => void,
): void {
  const after = useRef(afterSeek);
  after.current = afterSeek;
  useEffect(
    () =>
      onSignal("mirolune:seek", ({ time }) => {
        seekMaster(elementRef.current, time);
        after.current?.(time);
      }),
    [elementRef],
  );
}
