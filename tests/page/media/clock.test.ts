import { act, render, renderHook, waitFor } from "@testing-library/react";
import { createElement, createRef } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { runUndo } from "../../../page/editor/lyrics/undoRedo";
import { emitSignal } from "../../../page/frame/bridge";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { MasterMedia } from "../../../page/media/clock/MasterMedia";
import {
  followMasterFrame,
  followMasterTimeUpdate,
  handleMasterEnded,
  handleMasterMetadata,
} from "../../../page/media/clock/masterClock";
import { SecondaryAudioPlayers } from "../../../page/media/clock/SecondaryAudioPlayer";
import { alignSecondaryAudio } from "../../../page/media/clock/secondaryAudio";
import { useFreeClock } from "../../../page/media/clock/useFreeClock";
import { useMasterClock } from "../../../page/media/clock/useMasterClock";
import { useSeekSignal } from "../../../page/media/clock/useSeekSignal";
import type { MediaTrack } from "../../../page/media/types";
import { asMedia, fakeMediaElement } from "./fakeMediaElement";
import { mediaTrack } from "./mediaTrack";

const store = useProjectStore;

const track = mediaTrack;

beforeEach(() => store.setState(store.getInitialState(), true));

describe("secondary audio follows the clock", () => {
  // An audio track beside the master: audible from timeline 5 to 15.
  const late = track({ offset: 5, duration: 10, volume: 0.8 });

  it.each([
    [
      "waits before its offset, parked at its first audible position",
      late,
      3,
      true,
      0,
      true,
      [5],
      false,
      0.8,
    ],
    ["stays parked without seeking again", late, 3, true, 5, true, [], false, 0.8],
    ["starts when the clock reaches it, within tolerance", late, 6.05, true, 6.0, true, [], true, 0.8],
    ["re-seeks beyond 0.1 s of drift", late, 6.2, true, 6.0, true, [6.2], true, 0.8],
    ["keeps a drift of 0.1 s", late, 6.1, true, 6.0, false, [], false, 0.8],
    [
      "follows a start trim's file offset",
      track({ originalOffset: -30 }),
      6,
      true,
      20,
      false,
      [36],
      false,
      1,
    ],
    ["pauses past its end", late, 15, true, 10, false, [], false, 0.8],
    ["pauses while the clock is stopped", late, 8, false, 3, false, [], false, 0.8],
    ["is silent when muted", track({ isMuted: true, volume: 0.8 }), 1, true, 1, false, [], false, 0],
  ])("%s", (_name, t, clock, playing, elementTime, paused, seeks, plays, volume) => {
    const element = fakeMediaElement(elementTime, paused);
    alignSecondaryAudio(asMedia(element), t, clock, playing);
    expect(element.seeks).toEqual(seeks);
    expect(element.play).toHaveBeenCalledTimes(plays ? 1 : 0);
    expect(element.volume).toBe(volume);
    if (!playing || clock >= t.offset + t.duration) expect(element.paused).toBe(true);
  });

  it("logs a refused start", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const element = fakeMediaElement(0, true);
    element.play.mockImplementation(() => Promise.reject(new Error("no gesture")));
    alignSecondaryAudio(asMedia(element), track({}), 1, true);
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("Audio play failed:", new Error("no gesture")));
  });

  it("plays every track but the master in its own element, driven by store changes", () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    vi.spyOn(HTMLMediaElement.prototype, "paused", "get").mockReturnValue(true);
    const video = track({ id: "v", url: "blob:video", type: "video", duration: 200 });
    const audio = track({ id: "a", url: "blob:audio", offset: 2, duration: 50 });
    store.setState({ tracks: [video, audio], mediaUrl: "blob:video" });
    const { container } = render(createElement(SecondaryAudioPlayers));
    const elements = container.querySelectorAll("audio");
    expect([...elements].map((e) => e.getAttribute("src"))).toEqual(["blob:audio"]);

    act(() => store.setState({ isPlaying: true, currentTime: 1 }));
    expect(play).not.toHaveBeenCalled();
    act(() => store.setState({ currentTime: 3 }));
    expect(elements[0].currentTime).toBe(3);
    expect(play).toHaveBeenCalledTimes(1);
  });
});

describe("the master element as the clock", () => {
  // A master trimmed at the start by 30 s: timeline 0 is file time 30.
  function trimmedMaster(fields: Partial<MediaTrack> = {}) {
    store.setState({
      tracks: [track({ url: "blob:song", originalOffset: -30, duration: 170, ...fields })],
      mediaUrl: "blob:song",
      duration: 170,
    });
  }

  it("a seek puts the element at the file time of the timeline time", () => {
    trimmedMaster();
    const element = fakeMediaElement();
    const ref = { current: asMedia(element) };
    const after = vi.fn();
    renderHook(() => useSeekSignal(ref, after));
    act(() => emitSignal("mirolune:seek", { time: 10 }));
    expect(element.currentTime).toBe(40);
    expect(store.getState().currentTime).toBe(10);
    expect(after).toHaveBeenCalledWith(10);
  });

  it("undo of a start trim moves the element back through the seek signal", () => {
    store.setState({
      tracks: [track({ url: "blob:song", duration: 200, originalDuration: 200 })],
      mediaUrl: "blob:song",
      duration: 200,
    });
    store.getState().trimTrackStartAtCursor("track-1", 30);
    const element = fakeMediaElement();
    renderHook(() => useSeekSignal({ current: asMedia(element) }));
    act(() => store.getState().setCurrentTime(180));
    act(() => runUndo());
    // Back to the untrimmed 200 s: the clock stays at 180, the element at file time 180.
    expect(store.getState().tracks[0].originalOffset).toBe(0);
    expect(element.seeks).toEqual([180]);
  });

  it.each([
    ["follows the playing element", 45, false, [15, true, []]],
    ["does not move while the element is paused", 45, true, [0, true, []]],
    ["rewinds and stops at the media end", 200, false, [0, false, [30]]],
  ] as const)("per frame it %s", (_name, elementTime, paused, [clock, playing, seeks]) => {
    trimmedMaster();
    store.setState({ isPlaying: true });
    const element = fakeMediaElement(elementTime, paused);
    followMasterFrame(asMedia(element));
    expect([store.getState().currentTime, store.getState().isPlaying, element.seeks]).toEqual([
      clock,
      playing,
      seeks,
    ]);
  });

  it("the ended event rewinds to the timeline start, the time update follows only when stopped", () => {
    trimmedMaster();
    store.setState({ isPlaying: true, currentTime: 100 });
    const element = fakeMediaElement(130);
    followMasterTimeUpdate(asMedia(element));
    expect(store.getState().currentTime).toBe(100);
    handleMasterEnded(asMedia(element));
    expect([store.getState().isPlaying, store.getState().currentTime, element.time]).toEqual([false, 0, 30]);
    element.time = 42;
    followMasterTimeUpdate(asMedia(element));
    expect(store.getState().currentTime).toBe(12);
  });

  it("is made a frame after the song, muted with the master track, its volume restored, shown only as a video background", async () => {
    const master = track({ id: "v", url: "blob:video", type: "video", volume: 0.6 });
    store.setState({ tracks: [master], mediaUrl: "blob:video", mediaType: "video" });
    store.setState((s) => ({ styleConfig: { ...s.styleConfig, bgType: "video" } }));
    const ref = createRef<HTMLVideoElement>();
    render(createElement(MasterMedia, { mediaRef: ref }));
    expect(ref.current).toBeNull();
    await waitFor(() => expect(ref.current).not.toBeNull());
    const element = ref.current as unknown as HTMLVideoElement;
    expect([element.getAttribute("src"), element.style.opacity]).toEqual(["blob:video", "1"]);
    expect([element.muted, element.volume]).toEqual([false, 0.6]);

    act(() => store.getState().toggleMuteTrack("v"));
    expect([element.muted, element.volume]).toEqual([true, 0]);
    act(() => store.getState().toggleMuteTrack("v"));
    expect([element.muted, element.volume]).toEqual([false, 0.6]);

    act(() => store.setState((s) => ({ styleConfig: { ...s.styleConfig, bgType: "color" } })));
    expect(element.style.opacity).toBe("0");
  });

  // A song playing at 25 s when a video trimmed at its start by 3 s becomes the master.
  it.each([
    ["plays on from the clock's time, at the new master's file time", true, false, [[28], 1]],
    ["is placed but not played when the song was paused before the file was known", true, true, [[28], 0]],
    ["is left alone when the song was not playing", false, false, [[], 0]],
  ] as const)(
    "a master changed while the song plays %s",
    (_name, playing, pauseMeanwhile, [seeks, plays]) => {
      const song = track({ id: "song", url: "blob:song", duration: 240, originalDuration: 240 });
      store.getState().syncMasterTrack([song]);
      const element = fakeMediaElement(25, !playing);
      const ref = { current: asMedia(element) };
      renderHook(() =>
        useMasterClock(
          ref,
          store((s) => s.mediaUrl),
        ),
      );
      act(() => store.setState({ isPlaying: playing, currentTime: 25 }));

      // the new source leaves the element paused at its start, knowing nothing of its file yet
      const video = track({
        id: "video",
        url: "blob:video",
        type: "video",
        originalOffset: -3,
        duration: 27,
      });
      act(() => {
        Object.assign(element, { paused: true, time: 0, readyState: 0, src: "blob:video" });
        store.getState().syncMasterTrack([song, video]);
      });
      expect(store.getState().mediaUrl).toBe("blob:video");
      if (pauseMeanwhile) act(() => store.getState().setIsPlaying(false));
      expect(element.play).not.toHaveBeenCalled();
      act(() => {
        element.readyState = 1;
        element.emit("loadedmetadata");
      });
      expect([element.seeks, element.play.mock.calls.length]).toEqual([seeks, plays]);
    },
  );

  it("takes the video's aspect from its metadata", () => {
    const element = fakeMediaElement();
    Object.assign(element, { videoWidth: 1920, videoHeight: 1080 });
    handleMasterMetadata(asMedia(element));
    expect(store.getState().videoAspect).toBe(1920 / 1080);
    Object.assign(element, { videoWidth: 0 });
    handleMasterMetadata(asMedia(element));
    expect(store.getState().videoAspect).toBeNull();
  });
});

describe("the free clock without media", () => {
  let frames: FrameRequestCallback[] = [];
  const runFrame = (now: number) => {
    const pending = frames;
    frames = [];
    act(() => {
      for (const callback of pending) callback(now);
    });
  };

  beforeEach(() => {
    frames = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation(() => {});
    vi.spyOn(performance, "now").mockReturnValue(1000);
  });

  const mountClock = (endTime: number, hasMedia = false) =>
    renderHook(() =>
      useFreeClock(
        store((s) => s.isPlaying),
        hasMedia,
        endTime,
      ),
    );

  it("advances by the frame interval times the playback rate, then rewinds and stops at the end", () => {
    store.setState({ isPlaying: true, playbackRate: 2 });
    mountClock(1);
    runFrame(1100);
    expect(store.getState().currentTime).toBeCloseTo(0.2, 9);
    runFrame(1350);
    expect(store.getState().currentTime).toBeCloseTo(0.7, 9);
    runFrame(1500);
    expect([store.getState().currentTime, store.getState().isPlaying]).toEqual([0, false]);
    expect(frames).toHaveLength(0);
  });

  it("does nothing with a timeline of length 0 but stop", () => {
    store.setState({ isPlaying: true });
    mountClock(0);
    expect(store.getState().isPlaying).toBe(false);
    expect(frames).toHaveLength(0);
  });

  it("leaves the time to the media element when media is loaded", () => {
    store.setState({ isPlaying: true });
    mountClock(10, true);
    expect(frames).toHaveLength(0);
  });
});
