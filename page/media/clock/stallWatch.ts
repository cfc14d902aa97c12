// Whether a playing media element has stood still too long: the rule that tells an element the engine left
// waiting for data it already has from one that is paused, seeking or still opening. Only the element's own
// progress counts: a seek moves its time without it playing (a second track is re-seeked whenever it falls
// behind the clock, which a standing element does all the time), so a time moved by a seek is not progress,
// and the time a seek takes is not standing still. Pure: the caller observes the element at its events and at
// the deadline this answers, and restarts it when told.

/** How long an element that should be playing may go without advancing by itself before it is restarted. */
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
  /** How many seeks the element has begun so far. */
  seeks: number;
}

/** What was seen of an element meant to be playing, or null while it is not meant to advance. */
export type StallWatch = null | {
  /** Milliseconds it has stood still since it last advanced by itself, seeks left out. */
  still: number;
  /** When it was last observed, and how it stood then. */
  at: number;
  time: number;
  seeks: number;
  seeking: boolean;
};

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
  if (!seen.pressed || seen.paused || seen.readyState < HAS_METADATA)
    return { watch: null, restart: false, wakeAt: null };
  // Advanced by itself: later than before, with no seek begun or under way since.
  const advanced = watch !== null && !seen.seeking && seen.seeks === watch.seeks && seen.time > watch.time;
  // The time since the last look counts unless a seek was under way then: a seek takes its own time.
  const still = watch === null || advanced ? 0 : watch.still + (watch.seeking ? 0 : seen.now - watch.at);
  const restart = !seen.seeking && still >= STALL_GRACE_MS;
  const next = {
    still: restart ? 0 : still,
    at: seen.now,
    time: seen.time,
    seeks: seen.seeks,
    seeking: seen.seeking,
  };
  // A seek under way ends with an event, which is observed.
  return { watch: next, restart, wakeAt: seen.seeking ? null : seen.now + STALL_GRACE_MS - next.still };
}
