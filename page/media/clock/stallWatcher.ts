// Wires the stall rule to one media element: observes it at its events and at the rule's deadline, counts the
// seeks it begins, and restarts its playback when it has stood still. The desktop engine can leave an element
// waiting for good after it read a file's end and came back (its buffering never ends, though every byte was
// served); a pause and a play set it going again from where it stood.
import { STALL_GRACE_MS, type StallWatch, watchStall } from "./stallWatch";

const ELEMENT_EVENTS = [
  "playing",
  "timeupdate",
  "pause",
  "play",
  "waiting",
  "seeking",
  "seeked",
  "emptied",
] as const;

/** Watches the element while `pressed` says it should be playing, until the answer is called. */
export function watchElementStall(element: HTMLMediaElement, pressed: () => boolean): () => void {
  let watch: StallWatch = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timerAt: number | null = null;
  let seeks = 0;

  const observe = (event?: Event) => {
    if (event?.type === "seeking") seeks++;
    const result = watchStall(watch, {
      now: performance.now(),
      pressed: pressed(),
      paused: element.paused,
      seeking: element.seeking,
      readyState: element.readyState,
      time: element.currentTime,
      seeks,
    });
    watch = result.watch;
    if (result.wakeAt !== timerAt) {
      clearTimeout(timer);
      timerAt = result.wakeAt;
      timer =
        timerAt === null
          ? undefined
          : setTimeout(
              () => {
                timerAt = null;
                observe();
              },
              Math.max(0, timerAt - performance.now()),
            );
    }
    if (result.restart) {
      console.warn(
        `media stood still at ${element.currentTime.toFixed(2)} s for ${STALL_GRACE_MS} ms: restarted`,
      );
      element.pause();
      element.play().catch(() => {});
    }
  };

  for (const type of ELEMENT_EVENTS) element.addEventListener(type, observe);
  observe();
  return () => {
    for (const type of ELEMENT_EVENTS) element.removeEventListener(type, observe);
    clearTimeout(timer);
  };
}
