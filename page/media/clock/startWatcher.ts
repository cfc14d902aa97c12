// Wires the start rule to one media element: observes it at its events, at every store change and at the
// rule's deadline, and hands on what the rule tells.
import { useProjectStore } from "../../frame/store/projectStore";
import type { UnplayableReason } from "../types";
import { mediaErrorReason } from "../unplayable";
import { userSeekCount } from "./masterClock";
import { IDLE, type StartWatch, watchStart } from "./startWatch";

export interface StartWatcherWiring {
  /** Whether a play press stands, and whether this element is meant to be playing now. */
  read: () => { pressed: boolean; due: boolean };
  /** The element errored or did not start in time while a press stood; told once per press. */
  onFail: (reason: UnplayableReason) => void;
  /** The element started playing. */
  onStarted: () => void;
}

const ELEMENT_EVENTS = [
  "playing",
  "timeupdate",
  "pause",
  "waiting",
  "seeking",
  "canplay",
  "error",
  "emptied",
  "loadstart",
] as const;

// HAVE_FUTURE_DATA: enough to advance.
const CAN_ADVANCE = 3;

/** Watches the element's starts until the answer is called. */
export function watchElementStart(element: HTMLMediaElement, wiring: StartWatcherWiring): () => void {
  let watch: StartWatch = IDLE;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timerAt: number | null = null;

  const wake = () => {
    timerAt = null;
    observe();
  };
  const observe = () => {
    const { pressed, due } = wiring.read();
    const result = watchStart(watch, {
      now: performance.now(),
      pressed,
      due,
      hasSource: Boolean(element.getAttribute("src")),
      playing: !element.paused && element.readyState >= CAN_ADVANCE,
      errored: Boolean(element.error),
      readyState: element.readyState,
      seeks: userSeekCount(),
    });
    watch = result.watch;
    if (result.wakeAt !== timerAt) {
      clearTimeout(timer);
      timerAt = result.wakeAt;
      timer = timerAt === null ? undefined : setTimeout(wake, Math.max(0, timerAt - performance.now()));
    }
    if (result.tell)
      wiring.onFail(
        result.tell.kind === "error"
          ? mediaErrorReason(element.error)
          : { kind: "notStarted", readyState: result.tell.readyState },
      );
    if (result.started) wiring.onStarted();
  };

  for (const type of ELEMENT_EVENTS) element.addEventListener(type, observe);
  const unsubscribe = useProjectStore.subscribe(observe);
  observe();
  return () => {
    for (const type of ELEMENT_EVENTS) element.removeEventListener(type, observe);
    unsubscribe();
    clearTimeout(timer);
  };
}
