import { act, render, renderHook } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { en } from "../../../page/frame/i18n/dictionaries/en";
import { lookup } from "../../../page/frame/i18n/translate";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { useToastStore } from "../../../page/frame/widgets/toast";
import { seekMaster } from "../../../page/media/clock/masterClock";
import { SecondaryAudioPlayers } from "../../../page/media/clock/SecondaryAudioPlayer";
import {
  endedWithoutPlaying,
  IDLE,
  type StartObservation,
  type StartWatch,
  watchStart,
} from "../../../page/media/clock/startWatch";
import { useMasterClock } from "../../../page/media/clock/useMasterClock";
import type { MediaTrack } from "../../../page/media/types";
import { asMedia, fakeMediaElement } from "./fakeMediaElement";
import { mediaTrack } from "./mediaTrack";

const SEEN: StartObservation = {
  now: 10_000,
  pressed: true,
  due: true,
  hasSource: true,
  playing: false,
  errored: false,
  readyState: 0,
  networkState: 2,
  bufferedSec: 0,
  timeSec: 0,
  arrivals: 0,
  seeks: 0,
};
// A watch waiting since `since`, looked at last 0.5 s before SEEN, showing SEEN's progress since `movedAt`.
const waiting = (
  since: number,
  more: Partial<Extract<StartWatch, { phase: "waiting" }>> = {},
): StartWatch => ({
  phase: "waiting",
  since,
  seeks: 0,
  lookedAt: 9500,
  movedAt: since,
  progress: [0, 2, 0, 0, 0],
  toldLoading: false,
  ...more,
});
const STARTED: StartWatch = { phase: "started" };
const FAILED: StartWatch = { phase: "failed" };
const STILL_LOADING = { kind: "stillLoading" };

describe("the rule of a play press the element must follow", () => {
  it.each<[string, StartWatch, Partial<StartObservation>, StartWatch, unknown, number | null]>([
    [
      "a press reaching an element with its source starts the count, looked at again each second",
      IDLE,
      {},
      waiting(10_000, { lookedAt: 10_000 }),
      null,
      11_000,
    ],
    ["an element without its source yet does not count", IDLE, { hasSource: false }, IDLE, null, null],
    ["a second track before its window does not count", IDLE, { due: false }, IDLE, null, null],
    ["a source taken away ends the count", waiting(8000), { hasSource: false }, IDLE, null, null],
    [
      "4.999 s after the press it still waits",
      waiting(5001),
      {},
      waiting(5001, { lookedAt: 10_000 }),
      null,
      10_001,
    ],
    [
      "5 s after the press without a start the user hears that it is still loading, which is no failure",
      waiting(5000),
      {},
      waiting(5000, { lookedAt: 10_000, toldLoading: true }),
      STILL_LOADING,
      11_000,
    ],
    [
      "still loading is told once per press",
      waiting(2000, { toldLoading: true }),
      { now: 10_200 },
      waiting(2000, { lookedAt: 10_200, toldLoading: true }),
      null,
      11_000,
    ],
    [
      "9.999 s without any progress it still waits",
      waiting(0, { movedAt: 1, toldLoading: true }),
      {},
      waiting(0, { movedAt: 1, lookedAt: 10_000, toldLoading: true }),
      null,
      10_001,
    ],
    [
      "10 s without any progress it tells that the element did not start, with what it had loaded",
      waiting(0, { progress: [1, 1, 0, 0, 0], toldLoading: true }),
      { readyState: 1, networkState: 1 },
      FAILED,
      { kind: "notStarted", readyState: 1 },
      null,
    ],
    [
      "a page held for seconds (a busy machine) does not count against the element",
      waiting(0, { lookedAt: 7000, toldLoading: true }),
      {},
      waiting(0, { movedAt: 10_000, lookedAt: 10_000, toldLoading: true }),
      null,
      11_000,
    ],
    ["a slow start after 9.9 s is a start", waiting(100), { playing: true }, STARTED, null, null],
    ["the user's pause ends the press", waiting(0), { pressed: false }, IDLE, null, null],
    [
      "the song's end ends the press after a start",
      STARTED,
      { pressed: false, playing: false },
      IDLE,
      null,
      null,
    ],
    [
      "a seek gives a waiting element its time again (still loading was told already)",
      waiting(0, { toldLoading: true }),
      { seeks: 1 },
      waiting(10_000, { seeks: 1, lookedAt: 10_000, toldLoading: true }),
      null,
      11_000,
    ],
    [
      "an error while waiting is told at once",
      waiting(9000),
      { errored: true },
      FAILED,
      { kind: "error" },
      null,
    ],
    ["an error after the start is told too", STARTED, { errored: true }, FAILED, { kind: "error" }, null],
    [
      "an element that erred before the press is told when the press reaches it",
      IDLE,
      { errored: true },
      FAILED,
      { kind: "error" },
      null,
    ],
    ["once told, the press tells nothing more", FAILED, { errored: true, now: 60_000 }, FAILED, null, null],
    ["a started second track stays started outside its window", STARTED, { due: false }, STARTED, null, null],
    ["a stall after the start is no failure to start", STARTED, { now: 60_000 }, STARTED, null, null],
  ])("%s", (_name, before, seen, after, tell, wakeAt) => {
    const step = watchStart(before, { ...SEEN, ...seen });
    expect(step.watch).toEqual(after);
    expect(step.tell).toEqual(tell);
    expect(step.wakeAt).toBe(wakeAt);
    expect(step.started).toBe(after.phase === "started" && before.phase !== "started");
  });

  // 9 s without progress, then one kind of progress: the element waits on, its 10 s counted from now.
  it.each<[string, Partial<StartObservation>]>([
    ["its metadata or first picture loaded", { readyState: 1 }],
    ["its loading went idle or on again", { networkState: 1 }],
    ["more of it held", { bufferedSec: 12.5 }],
    ["its time moved", { timeSec: 0.2 }],
    ["data arrived", { arrivals: 1 }],
  ])("%s counts as progress", (_name, change) => {
    const step = watchStart(waiting(0, { movedAt: 1000, toldLoading: true }), { ...SEEN, ...change });
    expect(step.tell).toBeNull();
    expect(step.watch).toMatchObject({ phase: "waiting", movedAt: 10_000 });
    expect(step.wakeAt).toBe(11_000);
  });

  // A 240 s file: where the press began, where the element ended.
  it.each<[string, number, number, boolean]>([
    ["ended where it began", 0, 0, true],
    ["ended 0.4 s after a press in the middle", 120, 120.4, true],
    ["played half a second", 0, 0.5, false],
    ["played to the end", 0, 240, false],
    ["ended a second before the measured end (another decoder's length)", 0, 239, false],
    ["a press at the very end, ended there", 239.8, 240, false],
  ])("an element that %s: not played is %s", (_name, from, end, notPlayed) => {
    expect(endedWithoutPlaying(from, end, 240)).toBe(notPlayed);
  });
});

// The page's wiring, with the clock faked: the master element's hook and the second track's player.
const store = useProjectStore;
const english = (key: string) => lookup(en, key);
// Every toast shown, also those gone after their 4 s, as its message and detail.
let told: string[] = [];
useToastStore.subscribe((state, before) => {
  for (const toast of state.toasts)
    if (!before.toasts.includes(toast))
      told.push(
        `${english(toast.messageKey)} | ${typeof toast.detail === "function" ? toast.detail(english) : toast.detail}`,
      );
});
const toasts = () => told;
const unplayableToasts = () => told.filter((text) => text.startsWith(UNPLAYABLE));

const track = (fields: Partial<MediaTrack>) =>
  mediaTrack({ id: "track-song", duration: 240, originalDuration: 240, ...fields });

const UNPLAYABLE = "This file cannot be played here";
const NOT_STARTED = `${UNPLAYABLE} | song.mp3: it did not start playing and made no progress for 10 seconds: nothing of it had loaded`;
const ENDED_AT_START = `${UNPLAYABLE} | song.mp3: it stopped where it began, long before the end of the file`;
const STILL_LOADING_TOAST = "Still loading: playback starts once enough of the file has loaded | song.mp3";

function press(element: ReturnType<typeof fakeMediaElement>) {
  act(() => {
    void element.play();
    store.getState().setIsPlaying(true);
  });
}

const pass = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("a master element that does not follow a press", () => {
  let element: ReturnType<typeof fakeMediaElement>;
  let handlers: { current: ReturnType<typeof useMasterClock> };

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => {});
    store.setState(store.getInitialState(), true);
    useToastStore.setState({ toasts: [] });
    told = [];
    store.getState().syncMasterTrack([track({})]);
    element = fakeMediaElement();
    element.src = "blob:song";
    element.readyState = 0;
    const ref = { current: asMedia(element) };
    handlers = renderHook(() =>
      useMasterClock(
        ref,
        store((s) => s.mediaUrl),
      ),
    ).result;
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("is said to be still loading after 5 s, told unplayable after 10 s without any progress, and forgotten once it plays", () => {
    press(element);
    pass(4999);
    expect([toasts(), store.getState().isPlaying]).toEqual([[], true]);
    pass(1);
    expect([toasts(), store.getState().isPlaying]).toEqual([[STILL_LOADING_TOAST], true]);
    pass(4999);
    expect([toasts(), store.getState().isPlaying]).toEqual([[STILL_LOADING_TOAST], true]);
    pass(1);
    expect(toasts()).toEqual([STILL_LOADING_TOAST, NOT_STARTED]);
    expect(store.getState().isPlaying).toBe(false);
    expect(element.pause).toHaveBeenCalled();
    expect(store.getState().tracks[0].playbackError).toEqual({ kind: "notStarted", readyState: 0 });

    // a second press that fails too stops again; the lane already says why, so no second error toast
    press(element);
    pass(10_000);
    expect([unplayableToasts().length, store.getState().isPlaying]).toEqual([1, false]);

    // once it plays, the mark goes
    element.readyState = 4;
    press(element);
    act(() => element.emit("playing"));
    pass(20_000);
    expect(store.getState().isPlaying).toBe(true);
    expect(store.getState().tracks[0].playbackError).toBeUndefined();
  });

  it.each([
    [
      "a slow start whose data keeps arriving, after 30 s",
      () => {
        for (let second = 1; second <= 30; second++) {
          pass(900);
          act(() => element.emit("progress"));
          pass(100);
          if (second === 20) element.readyState = 1;
        }
        element.readyState = 3;
        act(() => element.emit("playing"));
      },
      [STILL_LOADING_TOAST],
    ],
    [
      "a slow start after 9.9 s",
      () => {
        pass(9900);
        element.readyState = 3;
        act(() => element.emit("playing"));
      },
      [STILL_LOADING_TOAST],
    ],
    [
      "a pause by the user",
      () => {
        pass(3000);
        act(() => {
          element.pause();
          store.getState().setIsPlaying(false);
        });
      },
      [],
    ],
    [
      "the end of the song",
      () => {
        pass(3000);
        act(() => {
          element.emit("ended");
          store.getState().setIsPlaying(false);
        });
      },
      [],
    ],
  ])("%s is not told unplayable", (_name, then, expected) => {
    press(element);
    then();
    pass(20_000);
    expect(toasts()).toEqual(expected);
    expect(store.getState().tracks[0].playbackError).toBeUndefined();
  });

  it("a seek gives it 10 s again from the seek", () => {
    press(element);
    pass(8000);
    act(() => seekMaster(asMedia(element), 120));
    pass(9999);
    expect(unplayableToasts()).toEqual([]);
    pass(1);
    expect(unplayableToasts()).toEqual([NOT_STARTED]);
  });

  it.each([
    ["ends where it began", 0, [ENDED_AT_START], { kind: "endedAtStart" }],
    ["ends at the song's end", 240, [], undefined],
  ])("a press whose element plays and %s", (_name, endSec, expected, mark) => {
    press(element);
    act(() => {
      element.emit("play");
      element.readyState = 4;
      element.emit("playing");
    });
    act(() => {
      element.time = endSec;
      element.paused = true;
      handlers.current.onEnded({ currentTarget: asMedia(element) } as never);
    });
    expect(toasts()).toEqual(expected);
    expect(store.getState().isPlaying).toBe(false);
    expect(store.getState().tracks[0].playbackError).toEqual(mark);
  });

  it("an error during the press is told at once with the engine's words", () => {
    press(element);
    pass(1000);
    element.error = { code: 4, message: "Missing decoder: MPEG-1 Layer 3" };
    act(() => element.emit("error"));
    expect(toasts()).toEqual([
      `${UNPLAYABLE} | song.mp3: no decoder here reads this format (Missing decoder: MPEG-1 Layer 3)`,
    ]);
    expect(store.getState().isPlaying).toBe(false);
  });
});

describe("a second track that does not follow a press", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    store.setState(store.getInitialState(), true);
    useToastStore.setState({ toasts: [] });
    told = [];
    // an engine that never starts the page's own audio element
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => new Promise(() => {}));
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  it("is told 10 s after the clock reached it without any progress, and the master keeps the clock", () => {
    const video = track({ id: "track-video", name: "clip.mp4", url: "blob:clip", type: "video" });
    const song = track({ offset: 10 });
    store.getState().syncMasterTrack([video, song]);
    render(createElement(SecondaryAudioPlayers));
    act(() => {
      store.getState().setCurrentTime(2);
      store.getState().setIsPlaying(true);
    });
    pass(12_000);
    expect(toasts()).toEqual([]);
    act(() => store.getState().setCurrentTime(10));
    pass(9999);
    expect(unplayableToasts()).toEqual([]);
    pass(1);
    expect(unplayableToasts()).toEqual([NOT_STARTED]);
    expect(store.getState().isPlaying).toBe(true);
  });
});

describe("a second track whose element ends", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    store.setState(store.getInitialState(), true);
    useToastStore.setState({ toasts: [] });
    told = [];
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(() => Promise.resolve());
  });

  afterEach(() => {
    vi.restoreAllMocks();
  });

  // The element's time where the press reached it and where it ended.
  it.each([
    ["where it began", 0, 0, [ENDED_AT_START]],
    ["at its file's end", 0, 240, []],
  ])("%s: told as not played only when it ended where it began", (_name, fromSec, endSec, expected) => {
    const video = track({ id: "track-video", name: "clip.mp4", url: "blob:clip", type: "video" });
    store.getState().syncMasterTrack([video, track({})]);
    render(createElement(SecondaryAudioPlayers));
    const element = document.querySelector<HTMLAudioElement>("audio[data-track-id]")!;
    const at = (sec: number) =>
      Object.defineProperty(element, "currentTime", { value: sec, configurable: true });
    at(fromSec);
    act(() => element.dispatchEvent(new Event("play")));
    at(endSec);
    act(() => element.dispatchEvent(new Event("ended")));
    expect(toasts()).toEqual(expected);
  });
});

describe("a second track that stands still while the clock is inside it", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    store.setState(store.getInitialState(), true);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("is paused and played again after 3 s, and left alone while the clock is outside it", () => {
    const video = track({ id: "track-video", name: "clip.mp4", url: "blob:clip", type: "video" });
    const song = track({ offset: 10 });
    store.getState().syncMasterTrack([video, song]);
    render(createElement(SecondaryAudioPlayers));
    const element = document.querySelector<HTMLAudioElement>("audio[data-track-id]")!;
    // Playing as far as the engine says, its time standing at 2 s into the file.
    Object.defineProperties(element, {
      paused: { get: () => false },
      readyState: { get: () => 4 },
      seeking: { get: () => false },
      currentTime: { get: () => 2, set: () => {} },
    });
    const pause = vi.spyOn(element, "pause").mockImplementation(() => {});
    const play = vi.spyOn(element, "play").mockImplementation(async () => {});
    act(() => {
      store.getState().setCurrentTime(5);
      store.getState().setIsPlaying(true);
    });
    act(() => element.dispatchEvent(new Event("timeupdate")));
    pass(6000);
    expect(play).not.toHaveBeenCalled();
    pause.mockClear();

    act(() => store.getState().setCurrentTime(12));
    act(() => element.dispatchEvent(new Event("timeupdate")));
    pass(2999);
    expect(play).not.toHaveBeenCalled();
    pass(1);
    expect(pause).toHaveBeenCalledTimes(1);
    expect(play).toHaveBeenCalledTimes(1);
  });
});
