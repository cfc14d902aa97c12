import { beforeEach, describe, expect, it, vi } from "vitest";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { useToastStore } from "../../../page/frame/widgets/toast";
import {
  explainMediaError,
  inspectMediaStreams,
  reportMediaElementError,
  reportUnplayableMedia,
  reportUnreadableSound,
} from "../../../page/media/unplayable";
import { toneWavBytes } from "../../browser/pages/wav";

const store = useProjectStore;
const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.messageKey, t.detail]);
const marks = () => store.getState().tracks.map((t) => [t.name, t.playbackError]);

let urls = 0;
beforeEach(async () => {
  store.setState(store.getInitialState(), true);
  useToastStore.setState({ toasts: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
  URL.createObjectURL = vi.fn(() => `blob:url-${++urls}`);
  URL.revokeObjectURL = vi.fn();
  const waveform = { peaks: [0.5], duration: 2, sampleRate: 48000 };
  await store.getState().addTrack(new File(["v"], "clip.mp4", { type: "video/mp4" }), waveform);
  await store.getState().addTrack(new File(["a"], "song.m4a", { type: "audio/mp4" }), waveform);
  useToastStore.setState({ toasts: [] });
});

describe("a file the window cannot play", () => {
  it("is told once by name with the reason, and only its own track is marked", () => {
    const before = store.getState();
    reportUnplayableMedia("clip.mp4", "no decoder for its H.264 video");
    reportUnplayableMedia("clip.mp4", "the file could not be decoded");
    reportUnplayableMedia("gone.mp3", "no decoder");
    expect(toasts()).toEqual([
      ["error", "mediaSelector.cannotPlay", "clip.mp4: no decoder for its H.264 video"],
    ]);
    expect(marks()).toEqual([
      ["clip.mp4", "no decoder for its H.264 video"],
      ["song.m4a", undefined],
    ]);
    const after = store.getState();
    expect([after.mediaUrl, after.duration, after.styleConfig, after.lines]).toEqual([
      before.mediaUrl,
      before.duration,
      before.styleConfig,
      before.lines,
    ]);
  });

  it("an element's error names the track playing its address; a removed track's address is no news", () => {
    const element = document.createElement("audio");
    Object.defineProperty(element, "error", { value: { code: 4, message: "Missing decoder: MPEG-4 AAC" } });
    element.setAttribute("src", "blob:gone");
    reportMediaElementError(element);
    expect(toasts()).toEqual([]);
    const song = store.getState().tracks[1];
    element.setAttribute("src", song.url);
    reportMediaElementError(element);
    expect(toasts()).toEqual([
      [
        "error",
        "mediaSelector.cannotPlay",
        "song.m4a: no decoder here reads this format (Missing decoder: MPEG-4 AAC)",
      ],
    ]);
    expect(explainMediaError(null)).toBe("the media engine refused the file");
    expect(explainMediaError({ code: 3, message: "" })).toBe("the file could not be decoded");
  });

  it("reads the streams from the container and asks the engine about each", async () => {
    const blob = (bytes: Uint8Array<ArrayBuffer>) => new Blob([bytes]);
    const wav = blob(toneWavBytes(0.5, 8000, 4000));
    expect(await inspectMediaStreams(wav, () => "")).toEqual({ hasAudio: true, undecodable: [] });
    expect(await inspectMediaStreams(blob(new Uint8Array(64)), () => "")).toEqual({
      hasAudio: null,
      undecodable: [],
    });
  });

  it("a failed sound decode of a file with sound is told with the decoder's message", async () => {
    const song = new File([toneWavBytes(0.5, 8000, 4000)], "song.m4a", { type: "audio/mp4" });
    await reportUnreadableSound(song, "Decoding failed");
    expect(toasts()).toEqual([
      ["error", "mediaSelector.cannotPlay", "song.m4a: its sound could not be decoded (Decoding failed)"],
    ]);
  });
});
