// Whether a media element followed a play press: the rule that tells a file that cannot be played from one
// that is only slow (a busy machine, data still on its way), a user's pause, a seek or the end of the song.
// Pure: the caller observes the element and the store at its events and at the time this answers, and acts on
// what this tells.

/** How long an element may take to start before the user is told that it is still loading. */
export const START_GRACE_MS = 5000;
/** How long an element may show no progress at all while a press stands before its file is found unplayable. */
export const NO_PROGRESS_MS = 10_000;
/** How often a waiting element is looked at when nothing else happens. */
export const LOOK_EVERY_MS = 1000;
// Two looks this far apart mean the page itself was held (a busy or suspended machine): the element had no
// time either, so that time is not held against it.
const HELD_PAGE_MS = 2 * LOOK_EVERY_MS;

export interface StartObservation {
  /** Milliseconds on a clock that only moves forward. */
  now: number;
  /** A play press stands (the store's `isPlaying`). */
  pressed: boolean;
  /** The element is meant to be playing now: a second track only while the clock is inside its window. */
  due: boolean;
  /** The element has its source. */
  hasSource: boolean;
  /** The element advances: not paused, with enough data to play (what a "playing" event announces). */
  playing: boolean;
  /** The element has an error. */
  errored: boolean;
  readyState: number;
  networkState: number;
  /** Seconds of the file the element holds. */
  bufferedSec: number;
  /** The element's time. */
  timeSec: number;
  /** How many times data reached the element (its "progress" events) so far. */
  arrivals: number;
  /** How many times the user has moved the playhead so far; a seek gives a waiting element its time again. */
  seeks: number;
}

// What counts as progress of an element that has not started: any change of these.
type Progress = [number, number, number, number, number];

const progressOf = (seen: StartObservation): Progress => [
  seen.readyState,
  seen.networkState,
  seen.bufferedSec,
  seen.timeSec,
  seen.arrivals,
];

const sameProgress = (a: Progress, b: Progress) => a.every((value, i) => value === b[i]);

export type StartWatch =
  | { phase: "idle" }
  | {
      phase: "waiting";
      /** When the press reached the element (or the user last moved the playhead). */
      since: number;
      seeks: number;
      /** When the element was last looked at. */
      lookedAt: number;
      /** When it last showed progress, and what it showed. */
      movedAt: number;
      progress: Progress;
      /** The user has been told that it is still loading. */
      toldLoading: boolean;
    }
  | { phase: "started" }
  | { phase: "failed" };

export type StartTell =
  | { kind: "error" }
  | { kind: "notStarted"; readyState: number }
  /** Not a failure: the start takes long, and the file is still loading. */
  | { kind: "stillLoading" };

export interface StartStep {
  watch: StartWatch;
  /** What to tell the user: each at most once per press. */
  tell: null | StartTell;
  /** The element started playing at this observation. */
  started: boolean;
  /** When to observe again if nothing else happens, else null. */
  wakeAt: number | null;
}

export const IDLE: StartWatch = { phase: "idle" };

const step = (watch: StartWatch, more: Partial<StartStep> = {}): StartStep => ({
  watch,
  tell: null,
  started: false,
  wakeAt: null,
  ...more,
});

/** The next state of the watch over one element, given what is observed now. */
export function watchStart(watch: StartWatch, seen: StartObservation): StartStep {
  // The press is over (the user paused, the song ended): the next press is watched afresh.
  if (!seen.pressed) return step(IDLE);
  // Told once per press.
  if (watch.phase === "failed") return step(watch);
  // Counting starts when the press reaches an element that has its source and is meant to play.
  if (!seen.due || !seen.hasSource) return step(watch.phase === "started" ? watch : IDLE);
  if (seen.errored) return step({ phase: "failed" }, { tell: { kind: "error" } });
  if (watch.phase === "started") return step(watch);
  if (seen.playing) return step({ phase: "started" }, { started: true });

  const progress = progressOf(seen);
  let waiting: Extract<StartWatch, { phase: "waiting" }>;
  if (watch.phase !== "waiting" || watch.seeks !== seen.seeks) {
    waiting = {
      phase: "waiting",
      since: seen.now,
      seeks: seen.seeks,
      lookedAt: seen.now,
      movedAt: seen.now,
      progress,
      toldLoading: watch.phase === "waiting" && watch.toldLoading,
    };
  } else {
    const moved = !sameProgress(watch.progress, progress) || seen.now - watch.lookedAt >= HELD_PAGE_MS;
    waiting = { ...watch, lookedAt: seen.now, ...(moved ? { movedAt: seen.now, progress } : {}) };
  }

  if (seen.now - waiting.movedAt >= NO_PROGRESS_MS)
    return step({ phase: "failed" }, { tell: { kind: "notStarted", readyState: seen.readyState } });
  let tell: StartTell | null = null;
  if (!waiting.toldLoading && seen.now - waiting.since >= START_GRACE_MS) {
    waiting = { ...waiting, toldLoading: true };
    tell = { kind: "stillLoading" };
  }
  // Looked at on a grid from the press, so that observations in between keep the same wake time.
  const nextLook =
    waiting.since + (Math.floor((seen.now - waiting.since) / LOOK_EVERY_MS) + 1) * LOOK_EVERY_MS;
  const deadlines = [nextLook, waiting.movedAt + NO_PROGRESS_MS];
  if (!waiting.toldLoading) deadlines.push(waiting.since + START_GRACE_MS);
  return step(waiting, { tell, wakeAt: Math.min(...deadlines) });
}

/** How far past where a press began an element must have come for its end to count as the file's end. */
export const ENDED_AT_START_SEC = 0.5;
// An element that ends this near the file's measured end has played the file, wherever the press began.
const NEAR_THE_END_SEC = 1;

/**
 * Whether an element that ended did not play its file: it ended where the press began (`fromSec`), long
 * before the end of the file as the shell measured it (`lengthSec`). Seconds of the file.
 */
export function endedWithoutPlaying(fromSec: number, endSec: number, lengthSec: number): boolean {
  return endSec - fromSec < ENDED_AT_START_SEC && lengthSec - endSec > NEAR_THE_END_SEC;
}
