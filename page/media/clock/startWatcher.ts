// Wires the start rule to one media element: observes it at its events, at every store change and at the
// times the rule answers, and hands on what the rule tells.
import { useProjectStore } from "../../frame/store/projectStore";
import type { UnplayableReason } from "../types";
import { mediaErrorReason, tellStillLoading } from "../unplayable";
import { userSeekCount } from "./masterClock";
import { endedWithoutPlaying, IDLE, type StartWatch, watchStart } from "./startWatch";

export interface StartWatcherWiring {
  /** Whether a play press stands, and whether this element is meant to be playing now. */
  read: () => { pressed: boolean; due: boolean };
  /** The element errored, or showed no progress at all for long, while a press stood; told once per press. */
  onFail: (reason: UnplayableReason) => void;
  /** The element started playing. */
  onStarted: () => void;
}

// Every event that can mean a change of what the element holds or does.
const ELEMENT_EVENTS = [
  "playing",
  "timeupdate",
  "pause",
  "waiting",
  "seeking",
  "seeked",
  "loadedmetadata",
  "loadeddata",
  "canplay",
  "progress",
  "suspend",
  "stalled",
  "error",
  "emptied",
  "loadstart",
] as const;

// HAVE_FUTURE_DATA: enough to advance.
const CAN_ADVANCE = 3;

function bufferedSeconds(ranges: TimeRanges): number {
  let total = 0;
  for (let i = 0; i < ranges.length; i++) total += ranges.end(i) - ranges.start(i);
  return total;
}

/** Watches the element's starts until the answer is called. */
export function watchElementStart(element: HTMLMediaElement, wiring: StartWatcherWiring): () => void {
  let watch: StartWatch = IDLE;
  let arrivals = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timerAt: number | null = null;

  const wake = () => {
    timerAt = null;
    observe();
  };
  const observe = (event?: Event) => {
    if (event?.type === "progress") arrivals++;
    const { pressed, due } = wiring.read();
    const result = watchStart(watch, {
      now: performance.now(),
      pressed,
      due,
      hasSource: Boolean(element.getAttribute("src")),
      playing: !element.paused && element.readyState >= CAN_ADVANCE,
      errored: Boolean(element.error),
      readyState: element.readyState,
      networkState: element.networkState,
      bufferedSec: bufferedSeconds(element.buffered),
      timeSec: element.currentTime,
      arrivals,
      seeks: userSeekCount(),
    });
    watch = result.watch;
    if (result.wakeAt !== timerAt) {
      clearTimeout(timer);
      timerAt = result.wakeAt;
      timer = timerAt === null ? undefined : setTimeout(wake, Math.max(0, timerAt - performance.now()));
    }
    if (result.tell?.kind === "stillLoading") tellStillLoading(element);
    else if (result.tell)
      wiring.onFail(
        result.tell.kind === "error"
          ? mediaErrorReason(element.error)
          : { kind: "notStarted", readyState: result.tell.readyState },
      );
    if (result.started) wiring.onStarted();
  };

  for (const type of ELEMENT_EVENTS) element.addEventListener(type, observe);
  const unsubscribe = useProjectStore.subscribe(() => observe());
  observe();
  return () => {
    for (const type of ELEMENT_EVENTS) element.removeEventListener(type, observe);
    unsubscribe();
    clearTimeout(timer);
  };
}

/** Where an element's last press or seek left it, kept until `stop`. */
export interface PlayedFrom {
  /** In file seconds; null before the first press or seek. */
  from: () => number | null;
  stop: () => void;
}

export function watchPlayedFrom(element: HTMLMediaElement): PlayedFrom {
  let from: number | null = null;
  const note = () => {
    from = element.currentTime;
  };
  element.addEventListener("play", note);
  element.addEventListener("seeked", note);
  return {
    from: () => from,
    stop: () => {
      element.removeEventListener("play", note);
      element.removeEventListener("seeked", note);
    },
  };
}

/**
 * Whether `element`, ending now, did not play its file of `lengthSec` seconds: it ended where `played` says its last
 * press or seek left it (see `endedWithoutPlaying`).
 */
export function endedAtStart(
  element: HTMLMediaElement,
  played: PlayedFrom | null,
  lengthSec: number,
): boolean {
  const from = played?.from() ?? null;
  return from !== null && endedWithoutPlaying(from, element.currentTime, lengthSec);
}
