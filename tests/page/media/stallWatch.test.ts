import { describe, expect, it } from "vitest";
import {
  STALL_GRACE_MS,
  type StallObservation,
  type StallWatch,
  watchStall,
} from "../../../page/media/clock/stallWatch";

const SEEN: StallObservation = {
  now: 10_000,
  pressed: true,
  paused: false,
  seeking: false,
  readyState: 2,
  time: 0.02,
};
const standing = (since: number, time = 0.02): StallWatch => ({ since, time });

describe("the rule of an element that stands still while it should play", () => {
  it.each<[string, StallWatch, Partial<StallObservation>, StallWatch, boolean, number | null]>([
    ["a playing element starts the count", null, {}, standing(10_000), false, 10_000 + STALL_GRACE_MS],
    [
      "its time moving starts the count again",
      standing(8_000),
      { time: 0.3 },
      standing(10_000, 0.3),
      false,
      13_000,
    ],
    ["standing still under the grace waits for its end", standing(8_000), {}, standing(8_000), false, 11_000],
    [
      "standing still for the grace restarts it and counts again",
      standing(7_000),
      {},
      standing(10_000),
      true,
      13_000,
    ],
    ["no press: nothing to watch", standing(1_000), { pressed: false }, null, false, null],
    [
      "paused by the user or at the end: nothing to watch",
      standing(1_000),
      { paused: true },
      null,
      false,
      null,
    ],
    ["a seek takes its own time", standing(1_000), { seeking: true }, null, false, null],
    ["before its metadata the start rule watches it", standing(1_000), { readyState: 0 }, null, false, null],
  ])("%s", (_, watch, seen, next, restart, wakeAt) => {
    expect(watchStall(watch, { ...SEEN, ...seen })).toEqual({ watch: next, restart, wakeAt });
  });
});
