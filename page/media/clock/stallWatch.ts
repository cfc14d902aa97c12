// Whether a playing media element has stood still too long: the rule that tells an element the engine left
// waiting for data it already has from one that is paused, seeking or still opening. Pure: the caller observes
// the element at its events and at the deadline this answers, and restarts it when told.

/** How long an element that should be playing may keep its time before it is restarted. */
export const STALL_GRACE_MS = 3000;

export interface StallObservation {
  /** Milliseconds on a clock that only moves forward. */
  now: number;
  /** A play press stands and the element is meant to be playing. */
  pressed: boolean;
  /** The element is paused. */
  paused: boolean;
  /** The element is seeking. */
  seeking: boolean;
  readyState: number;
  /** The element's time. */
  time: number;
}

/** Since when the element has stood at `time`, or null while it is not meant to advance. */
export type StallWatch = null | { since: number; time: number };

export interface StallStep {
  watch: StallWatch;
  /** Restart the element's playback now. */
  restart: boolean;
  /** When to observe again if nothing else happens, else null. */
  wakeAt: number | null;
}

// HAVE_METADATA: the element knows its file; before that, the start rule watches it.
const HAS_METADATA = 1;

/** The next state of the watch over one element, given what is observed now. */
export function watchStall(watch: StallWatch, seen: StallObservation): StallStep {
  if (!seen.pressed || seen.paused || seen.seeking || seen.readyState < HAS_METADATA)
    return { watch: null, restart: false, wakeAt: null };
  if (watch === null || watch.time !== seen.time) {
    const since = { since: seen.now, time: seen.time };
    return { watch: since, restart: false, wakeAt: seen.now + STALL_GRACE_MS };
  }
  if (seen.now - watch.since >= STALL_GRACE_MS)
    return { watch: { since: seen.now, time: seen.time }, restart: true, wakeAt: seen.now + STALL_GRACE_MS };
  return { watch, restart: false, wakeAt: watch.since + STALL_GRACE_MS };
}
