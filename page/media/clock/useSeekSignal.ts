// Hears the "mirolune:seek" window signal: moves the master element and the clock to the given time.
import { type RefObject, useEffect, useRef } from "react";
import { seekMaster } from "./masterClock";

export const SEEK_SIGNAL = "mirolune:seek";

export interface SeekDetail {
  time: number;
}

// `afterSeek` lets the listener follow the new time (the timeline scrolls it into view).
export function useSeekSignal(
  elementRef: RefObject<HTMLMediaElement | null>,
  afterSeek?: (time: number) => void,
): void {
  const after = useRef(afterSeek);
  after.current = afterSeek;
  useEffect(() => {
    const onSeek = (event: Event) => {
      const time = (event as CustomEvent<SeekDetail>).detail.time;
      seekMaster(elementRef.current, time);
      after.current?.(time);
    };
    window.addEventListener(SEEK_SIGNAL, onSeek);
    return () => window.removeEventListener(SEEK_SIGNAL, onSeek);
  }, [elementRef]);
}
