import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LyricsLine } from "../../../page/editor/lyrics/types";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { useToastStore } from "../../../page/frame/widgets/toast";
import type { WaveformData } from "../../../page/media/analysis/waveform";
import type { MediaTrack } from "../../../page/media/types";

const store = useProjectStore;
let urlCount = 0;
const revoked: string[] = [];

function waveform(duration: number): WaveformData {
  return { peaks: [0.5], duration, sampleRate: 48000 };
}

function file(name: string, type: string, size = 4): File {
  return new File([new Uint8Array(size)], name, { type, lastModified: 1_700_000_000_000 });
}

// A line of one syllable per [start, end] pair.
function line(id: string, ...times: [number, number][]): LyricsLine {
  return {
    id,
    text: id,
    isVerseStart: false,
    startTime: times[0][0],
    endTime: times[times.length - 1][1],
    syllables: times.map(([startTime, endTime], k) => ({ id: `${id}-${k}`, text: "la", startTime, endTime })),
  };
}

const track = (type: MediaTrack["type"]) =>
  store.getState().tracks.find((t) => t.type === type) as MediaTrack;
const toastKeys = () => useToastStore.getState().toasts.map((t) => [t.messageKey, t.detail]);

beforeEach(() => {
  store.setState(store.getInitialState(), true);
  useToastStore.setState({ toasts: [] });
  urlCount = 0;
  revoked.length = 0;
  URL.createObjectURL = vi.fn(() => `blob:url-${++urlCount}`);
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
});

afterEach(() => vi.useRealTimers());

describe("adding tracks and the master track", () => {
  it("keeps an audio track beside a video, the video staying master and background", async () => {
    // The free clock was playing: the first media stops it; a second track leaves playback alone.
    store.setState({ isPlaying: true });
    await store.getState().addTrack(file("clip.mp4", "video/mp4"), waveform(120));
    expect(store.getState().isPlaying).toBe(false);
    store.setState({ isPlaying: true });
    store.getState().setVideoAspect(16 / 9);
    await store.getState().addTrack(file("song.mp3", "audio/mpeg"), waveform(200));
    const s = store.getState();
    expect(s.isPlaying).toBe(true);
    expect(s.tracks.map((t) => t.name)).toEqual(["clip.mp4", "song.mp3"]);
    expect([s.mediaUrl, s.mediaType, s.mediaName]).toEqual(["blob:url-1", "video", "clip.mp4"]);
    expect([s.styleConfig.bgType, s.styleConfig.bgVideo]).toEqual(["video", "blob:url-1"]);
    expect(s.duration).toBe(200);
    expect(s.videoAspect).toBe(16 / 9);
    expect(track("audio")).toMatchObject({
      offset: 0,
      duration: 200,
      originalOffset: 0,
      originalDuration: 200,
    });
    expect(track("audio").id).toMatch(/^track-\d+-[0-9a-z]{1,9}$/);
  });

  it("replaces a track of the same type: toast with the old name, URL revoked, history loses tracks", async () => {
    await store.getState().addTrack(file("first.mp3", "audio/mpeg"), waveform(200));
    store.getState().trimTrackEndAtCursor(track("audio").id, 150);
    expect(store.getState().undoStack[0].tracks).toHaveLength(1);

    await store.getState().addTrack(file("second.mp3", "audio/mpeg"), waveform(90));
    const s = store.getState();
    expect(s.tracks.map((t) => t.name)).toEqual(["second.mp3"]);
    expect(revoked).toEqual(["blob:url-1"]);
    expect(toastKeys()).toEqual([["mediaSelector.audioReplaced", "first.mp3"]]);
    expect(s.undoStack).toHaveLength(1);
    expect(s.undoStack[0]).not.toHaveProperty("tracks");
    expect(s.duration).toBe(90);
  });

  it("falls back from a video background to colour when the video goes, and clears everything", async () => {
    await store.getState().addTrack(file("clip.mp4", "video/mp4"), waveform(120));
    await store.getState().addTrack(file("song.mp3", "audio/mpeg"), waveform(60));
    store.getState().setVideoAspect(1.5);
    store.getState().removeTrack(track("video").id);
    let s = store.getState();
    expect([s.mediaType, s.mediaName, s.videoAspect, s.duration]).toEqual(["audio", "song.mp3", null, 60]);
    expect([s.styleConfig.bgType, s.styleConfig.bgVideo]).toEqual(["color", null]);

    store.setState({ isPlaying: true });
    store.getState().clearMedia();
    s = store.getState();
    expect([s.tracks, s.mediaUrl, s.mediaType, s.mediaName, s.duration, s.isPlaying]).toEqual([
      [],
      null,
      null,
      null,
      0,
      false,
    ]);
    expect(revoked).toEqual(["blob:url-1", "blob:url-2"]);
  });

  it("gives a file whose measured length is 0 the fallback of 180 s", async () => {
    await store.getState().addTrack(file("silence.wav", "audio/wav"), waveform(0));
    expect(track("audio")).toMatchObject({ duration: 180, originalDuration: 180 });
    expect(store.getState().duration).toBe(180);
  });

  it("takes cached peaks for a file with the same name, size and modification time", async () => {
    const peaks = waveform(42);
    store.getState().cachePeaks("song.mp3-4-1700000000000", peaks);
    const adding = store.getState().addTrack(file("song.mp3", "audio/mpeg"));
    // The probe element is detached: answer its metadata event by hand.
    const probe = await vi.waitFor(() => probedElements[0] ?? Promise.reject(new Error("no probe yet")));
    Object.defineProperty(probe, "duration", { value: 42 });
    probe.dispatchEvent(new Event("loadedmetadata"));
    await adding;
    expect(track("audio").waveformData).toBe(peaks);
    expect(track("audio").duration).toBe(42);
  });
});

// Elements created by the duration probe.
const probedElements: HTMLMediaElement[] = [];
const createElement = document.createElement.bind(document);
beforeEach(() => {
  probedElements.length = 0;
  vi.spyOn(document, "createElement").mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const el = createElement(tag, options);
    if (el instanceof HTMLMediaElement) probedElements.push(el);
    return el;
  });
});

// Adds a file without peaks; its probe element answers with `seconds`.
async function addProbed(f: File, seconds: number): Promise<void> {
  const before = probedElements.length;
  const adding = store.getState().addTrack(f);
  const probe = await vi.waitFor(() => probedElements[before] ?? Promise.reject(new Error("no probe yet")));
  Object.defineProperty(probe, "duration", { value: seconds });
  probe.dispatchEvent(new Event("loadedmetadata"));
  await adding;
}

describe("the length of a track whose metadata missed its sound", () => {
  // The desktop window's engine reads an Ogg file's length as an estimate (2 s of 3), or not at all (180 s).
  it.each([
    ["an estimate short of an Ogg song", "song.ogg", "audio/ogg", 2.05, 3, 3],
    ["no length at all: the fallback", "song.opus", "audio/ogg", 180, 3, 3],
    ["an encoder's padding", "song.mp3", "audio/mpeg", 3.024, 3, 3.024],
    ["a video, whose picture outlasts its sound", "clip.mp4", "video/mp4", 10, 9, 10],
  ])("%s", async (_case, name, type, probed, decoded, expected) => {
    await addProbed(file(name, type), probed);
    const t = store.getState().tracks[0];
    store.getState().updateTrackWaveformData(t.id, waveform(decoded));
    expect(store.getState().tracks[0]).toMatchObject({ duration: expected, originalDuration: expected });
    expect(store.getState().duration).toBe(expected);
  });

  it("keeps the length of a track trimmed or moved before its sound was decoded", async () => {
    await addProbed(file("song.ogg", "audio/ogg"), 2.05);
    store.getState().updateTrackOffset(track("audio").id, 4);
    store.getState().updateTrackWaveformData(track("audio").id, waveform(3));
    expect(track("audio")).toMatchObject({ offset: 4, duration: 2.05, originalDuration: 2.05 });
  });

  it("takes the length of the same file's peaks decoded before", async () => {
    store.getState().cachePeaks("song.ogg-4-1700000000000", waveform(3));
    await addProbed(file("song.ogg", "audio/ogg"), 2.05);
    expect(track("audio")).toMatchObject({ duration: 3, originalDuration: 3 });
  });
});

describe("track setters", () => {
  it.each([
    ["updateTrackOffset", -3, { offset: 0 }],
    ["updateTrackOffset", 12.5, { offset: 12.5 }],
    ["updateTrackVolume", 1.7, { volume: 1 }],
    ["updateTrackVolume", -0.2, { volume: 0 }],
    ["updateTrackDuration", 80, { duration: 80 }],
    ["updateTrackOriginalOffset", -5, { originalOffset: -5 }],
  ] as const)("%s(%d)", async (action, value, expected) => {
    await store.getState().addTrack(file("song.mp3", "audio/mpeg"), waveform(100));
    store.getState()[action](track("audio").id, value);
    expect(track("audio")).toMatchObject(expected);
  });

  it("recomputes the media end from offsets and durations", async () => {
    await store.getState().addTrack(file("song.mp3", "audio/mpeg"), waveform(100));
    store.getState().updateTrackOffset(track("audio").id, 30);
    expect(store.getState().duration).toBe(130);
    store.getState().toggleMuteTrack(track("audio").id);
    expect(track("audio").isMuted).toBe(true);
  });
});

describe("trims", () => {
  async function withAudio(seconds: number, lines: LyricsLine[]) {
    await store.getState().addTrack(file("song.mp3", "audio/mpeg"), waveform(seconds));
    store.setState({ lines });
    return track("audio").id;
  }

  it("cuts the start at the cursor and moves overrunning lyrics earlier", async () => {
    const id = await withAudio(200, [line("a", [150, 160]), line("b", [170, 190])]);
    store.getState().trimTrackStartAtCursor(id, 30);
    const s = store.getState();
    expect(track("audio")).toMatchObject({
      offset: 0,
      duration: 170,
      originalOffset: -30,
      originalDuration: 200,
    });
    expect(s.duration).toBe(170);
    expect(s.lines.map((l) => [l.startTime, l.endTime])).toEqual([
      [130, 140],
      [150, 170],
    ]);
    expect(toastKeys()).toEqual([["timeline.lyricsShiftedForTrim", undefined]]);
    expect(s.undoStack).toHaveLength(1);
    expect(s.undoStack[0].tracks?.[0]).toMatchObject({ duration: 200, originalOffset: 0 });
  });

  it("leaves lyrics that end inside the new length where they are", async () => {
    const lines = [line("a", [10, 160])];
    const id = await withAudio(200, lines);
    store.getState().trimTrackStartAtCursor(id, 30);
    expect(store.getState().lines).toBe(lines);
    expect(toastKeys()).toEqual([]);
  });

  it("enters the file at the cursor's own file position for a track placed later on the timeline", async () => {
    const id = await withAudio(100, []);
    store.getState().updateTrackOffset(id, 10);
    // Timeline 30 plays file 30 (file time = timeline time - originalOffset); after the cut it is timeline 0.
    store.getState().trimTrackStartAtCursor(id, 30);
    expect(track("audio")).toMatchObject({ offset: 0, duration: 80, originalOffset: -30 });
  });

  it.each([
    ["start at the track's start", "trimTrackStartAtCursor", 0],
    ["start inside the end margin", "trimTrackStartAtCursor", 99.6],
    ["end inside the start margin", "trimTrackEndAtCursor", 0.4],
    ["end at the track's end", "trimTrackEndAtCursor", 100],
  ] as const)("does nothing for a cut of the %s", async (_name, action, time) => {
    const id = await withAudio(100, []);
    store.getState()[action](id, time);
    expect(track("audio")).toMatchObject({ offset: 0, duration: 100, originalOffset: 0 });
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("untrims to the whole file, leaving the lyrics as the trim left them; undo restores both", async () => {
    const id = await withAudio(200, [line("a", [120, 130])]);
    store.getState().trimTrackEndAtCursor(id, 100);
    expect(track("audio").duration).toBe(100);
    expect(store.getState().lines[0].startTime).toBe(90);

    store.getState().untrimTrack(id);
    expect(track("audio")).toMatchObject({ offset: 0, duration: 200, originalOffset: 0 });
    expect(store.getState().lines[0].startTime).toBe(90);
    expect(store.getState().undoStack).toHaveLength(2);

    store.getState().undo();
    store.getState().undo();
    expect(track("audio").duration).toBe(200);
    expect(store.getState().lines[0].startTime).toBe(120);
    expect(store.getState().duration).toBe(200);

    store.getState().untrimTrack(id);
    expect(store.getState().undoStack).toHaveLength(0);
  });
});
