import { act, render } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { SecondaryAudioPlayers } from "../../../page/media/clock/SecondaryAudioPlayer";
import {
  STALL_GRACE_MS,
  type StallObservation,
  type StallWatch,
  watchStall,
} from "../../../page/media/clock/stallWatch";
import { mediaTrack } from "./mediaTrack";

const SEEN: StallObservation = {
  now: 10_000,
  pressed: true,
  paused: false,
  seeking: false,
  readyState: 2,
  time: 0.02,
  seeks: 0,
};

// Last looked at `at`, having stood still `still` ms by then; at 0.02 s after no seek unless told.
const looked = (still: number, at: number, fields: Partial<NonNullable<StallWatch>> = {}): StallWatch => ({
  still,
  at,
  time: 0.02,
  seeks: 0,
  seeking: false,
  ...fields,
});

describe("the rule of an element that stands still while it should play", () => {
  it.each<[string, StallWatch, Partial<StallObservation>, StallWatch, boolean, number | null]>([
    ["a playing element starts the count", null, {}, looked(0, 10_000), false, 10_000 + STALL_GRACE_MS],
    [
      "its own advance starts the count again",
      looked(2_500, 9_000),
      { time: 0.3 },
      looked(0, 10_000, { time: 0.3 }),
      false,
      13_000,
    ],
    [
      "standing still under the grace waits for its end",
      looked(1_000, 9_000),
      {},
      looked(2_000, 10_000),
      false,
      11_000,
    ],
    [
      "standing still for the grace restarts it and counts again",
      looked(2_500, 9_000),
      {},
      looked(0, 10_000),
      true,
      13_000,
    ],
    [
      "a time moved by a seek is not its own advance",
      looked(2_500, 9_000),
      { time: 5.2, seeks: 1 },
      looked(0, 10_000, { time: 5.2, seeks: 1 }),
      true,
      13_000,
    ],
    [
      "a seek under way is not restarted; its end is an event",
      looked(2_500, 9_000),
      { time: 5.2, seeks: 1, seeking: true },
      looked(3_500, 10_000, { time: 5.2, seeks: 1, seeking: true }),
      false,
      null,
    ],
    [
      "the time a seek took is not standing still",
      looked(500, 9_000, { time: 5.2, seeks: 1, seeking: true }),
      { time: 5.2, seeks: 1 },
      looked(500, 10_000, { time: 5.2, seeks: 1 }),
      false,
      12_500,
    ],
    [
      "advancing from where a seek put it is its own advance",
      looked(2_500, 9_000, { time: 5.2, seeks: 1, seeking: true }),
      { time: 5.5, seeks: 1 },
      looked(0, 10_000, { time: 5.5, seeks: 1 }),
      false,
      13_000,
    ],
    ["no press: nothing to watch", looked(1_000, 9_000), { pressed: false }, null, false, null],
    [
      "paused by the user or at the end: nothing to watch",
      looked(1_000, 9_000),
      { paused: true },
      null,
      false,
      null,
    ],
    [
      "before its metadata the start rule watches it",
      looked(1_000, 9_000),
      { readyState: 0 },
      null,
      false,
      null,
    ],
  ])("%s", (_, watch, seen, next, restart, wakeAt) => {
    expect(watchStall(watch, { ...SEEN, ...seen })).toEqual({ watch: next, restart, wakeAt });
  });
});

// A second track's audio element as the engine runs it: a seek sets its time at once and is under way until it
// ends `seekMs` later with its events (0: it has ended before its first event is sent); while playing and not
// seeking, its time advances by itself at `rate` of the real time. At rate 0 it stands still as an element the engine left waiting for data does: it said it
// was playing, and after its first seek it holds only the moment it stands at.
const FRAME_MS = 16;

function asTheEngineRunsIt(element: HTMLMediaElement, rate: number, seekMs: number) {
  let time = 0;
  let seeking = false;
  let paused = true;
  let ready = 4;
  let seekEnds: ReturnType<typeof setTimeout> | undefined;
  const seeks: number[] = [];
  const send = (type: string) => element.dispatchEvent(new Event(type));
  Object.defineProperties(element, {
    currentTime: {
      get: () => time,
      set: (value: number) => {
        seeks.push(value);
        time = value;
        seeking = true;
        setTimeout(() => {
          if (seekMs === 0) seeking = false;
          send("seeking");
        }, 0);
        clearTimeout(seekEnds);
        seekEnds = setTimeout(() => {
          seeking = false;
          if (rate === 0) ready = 2;
          send("seeked");
          send("timeupdate");
        }, seekMs);
      },
    },
    seeking: { get: () => seeking },
    paused: { get: () => paused },
    readyState: { get: () => (seeking ? 1 : ready) },
    play: {
      value: vi.fn(() => {
        paused = false;
        send("play");
        if (!seeking && ready >= 3) send("playing");
        return Promise.resolve();
      }),
    },
    pause: {
      value: vi.fn(() => {
        paused = true;
        send("pause");
      }),
    },
  });
  let sinceUpdate = 0;
  setInterval(() => {
    if (paused || seeking || rate === 0) return;
    time += (FRAME_MS / 1000) * rate;
    sinceUpdate += FRAME_MS;
    if (sinceUpdate >= 250) {
      sinceUpdate = 0;
      send("timeupdate");
    }
  }, FRAME_MS);
  return { pause: element.pause as ReturnType<typeof vi.fn>, seeks };
}

describe("a second track's element that stands still while the master plays", () => {
  beforeEach(() => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance"],
    });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    useProjectStore.setState(useProjectStore.getInitialState(), true);
  });
  afterEach(() => vi.useRealTimers());

  // [name, the element's own rate of advance, how long its seeks take, whether it is restarted in 20 s]
  it.each([
    [
      "one the engine left standing is restarted, though the clock's re-seeks keep moving its time",
      0,
      30,
      true,
    ],
    ["so is one whose seeks end before their first event", 0, 0, true],
    ["one that plays a little slow, re-seeked now and then, is left alone", 0.95, 30, false],
    ["one in step with the clock is left alone", 1, 30, false],
  ])("%s", (_, rate, seekMs, restarted) => {
    const video = mediaTrack({ id: "v", url: "blob:video", type: "video", duration: 60 });
    const song = mediaTrack({ id: "a", name: "song.mp3", url: "blob:song", duration: 60 });
    useProjectStore.setState({ tracks: [video, song], mediaUrl: "blob:video" });
    const { container } = render(createElement(SecondaryAudioPlayers));
    const element = asTheEngineRunsIt(container.querySelector("audio") as HTMLMediaElement, rate, seekMs);

    // The master's clock: the store's time advances once per frame while playing.
    act(() => useProjectStore.setState({ isPlaying: true, currentTime: 1 }));
    setInterval(() => {
      const { currentTime, setCurrentTime } = useProjectStore.getState();
      setCurrentTime(currentTime + FRAME_MS / 1000);
    }, FRAME_MS);
    act(() => vi.advanceTimersByTime(20_000));

    // Playing inside the track, only the watch pauses the element: each pause is a restart.
    expect(element.pause.mock.calls.length > 0, `restarts, after ${element.seeks.length} seeks`).toBe(
      restarted,
    );
    // The clock's re-seeks moved a standing element's time all along.
    if (rate === 0) expect(element.seeks.length).toBeGreaterThan(100);
  });
});
