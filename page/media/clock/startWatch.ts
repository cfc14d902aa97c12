// Whether a media element followed a play press: the rule that tells a file that does not start from one
// that is only slow, a user's pause, a seek or the end of the song. Pure: the caller observes the element
// and the store at its events and at the deadline this answers, and acts on what this tells.

/** How long an element may take to start playing after a press reaches it. */
export const START_GRACE_MS = 5000;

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
  /** How many times the user has moved the playhead so far; a seek gives a waiting element its time again. */
  seeks: number;
}

export type StartWatch =
  | { phase: "idle" }
  | { phase: "waiting"; since: number; seeks: number }
  | { phase: "started" }
  | { phase: "failed" };

export interface StartStep {
  watch: StartWatch;
  /** What to tell the user, once per press: the element's error, or that it did not start in time. */
  tell: null | { kind: "error" } | { kind: "notStarted"; readyState: number };
  /** The element started playing at this observation. */
  started: boolean;
  /** When to observe again if nothing else happens (the deadline of a waiting element), else null. */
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
  const waiting =
    watch.phase === "waiting" && watch.seeks === seen.seeks
      ? watch
      : { phase: "waiting" as const, since: seen.now, seeks: seen.seeks };
  if (seen.now - waiting.since >= START_GRACE_MS)
    return step({ phase: "failed" }, { tell: { kind: "notStarted", readyState: seen.readyState } });
  return step(waiting, { wakeAt: waiting.since + START_GRACE_MS });
}
