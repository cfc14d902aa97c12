import { type RefObject, useEffect, useRef } from "react";

/** Runs `onFrame` once per display frame while the element scrolls (at most once per frame, however many events). */
export function useScrollFrame(
  scrollRef: RefObject<HTMLElement | null>,
  onFrame: (scroller: HTMLElement) => void,
): void {
  const latest = useRef(onFrame);
  latest.current = onFrame;
  useEffect(() => {
    const scroller = scrollRef.current;
    if (!scroller) return;
    let frame = 0;
    const onScroll = () => {
      if (frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        latest.current(scroller);
      });
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      cancelAnimationFrame(frame);
    };
  }, [scrollRef]);
}
