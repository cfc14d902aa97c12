// The address a track's media elements play: the shell's copy in the desktop window, the object URL in the
// website; a revoked track URL lets the shell delete its copy.
import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  desktop: false,
  calls: [] as { name: string; args: unknown }[],
  answer: (_name: string, _args: unknown): unknown => null,
}));

vi.mock("../../../page/frame/bridge", () => ({
  isDesktop: () => bridge.desktop,
  invokeCommand: async (name: string, args: unknown) => {
    bridge.calls.push({ name, args: args instanceof Uint8Array ? args.length : args });
    return bridge.answer(name, args);
  },
}));

import { en } from "../../../page/frame/i18n/dictionaries/en";
import { lookup } from "../../../page/frame/i18n/translate";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { useToastStore } from "../../../page/frame/widgets/toast";
import { peaksCacheKey } from "../../../page/media/peaksCacheKey";
import {
  HAND_OVER_CHUNK_BYTES,
  noteDownloadedFile,
  playbackAddress,
  preparePlaybackAddress,
  revokeTrackUrl,
} from "../../../page/media/playbackAddress";
import { shellPeaks } from "../../../page/media/shellSound";
import { listStreamsOf } from "../../../page/media/streamList";
import { reportMediaElementError } from "../../../page/media/unplayable";

const MIB = 1024 * 1024;
const MODIFIED = 1700000000123;
const file = (name: string, size: number, type = "video/mp4") =>
  new File([new Uint8Array(size)], name, { type, lastModified: MODIFIED });
const SHELL = "http://127.0.0.1:40000/token";

beforeEach(() => {
  bridge.calls.length = 0;
  let copies = 0;
  bridge.answer = (name) => (name === "plugin:media|close" ? `${SHELL}/copy-${++copies}` : null);
  URL.revokeObjectURL = vi.fn();
});

describe("the address media elements play", () => {
  it.each([
    // where, file size, the commands the shell is sent, the address
    ["the website", false, 20 * MIB, [], "blob:web-1"],
    [
      "the desktop window, a 2.5 MiB video in 1 MiB chunks",
      true,
      2.5 * MIB,
      [
        [
          "plugin:media|adopt",
          { name: "clip.mp4", size: 2.5 * MIB, lastModified: MODIFIED, type: "video/mp4" },
        ],
        ["plugin:media|open", { type: "video/mp4" }],
        ["plugin:media|write", HAND_OVER_CHUNK_BYTES],
        ["plugin:media|write", HAND_OVER_CHUNK_BYTES],
        ["plugin:media|write", MIB / 2],
        ["plugin:media|close", undefined],
      ],
      `${SHELL}/copy-1`,
    ],
    [
      "the desktop window, an empty file",
      true,
      0,
      [
        ["plugin:media|adopt", { name: "clip.mp4", size: 0, lastModified: MODIFIED, type: "video/mp4" }],
        ["plugin:media|open", { type: "video/mp4" }],
        ["plugin:media|close", undefined],
      ],
      `${SHELL}/copy-1`,
    ],
  ])("%s", async (_where, desktop, size, commands, address) => {
    bridge.desktop = desktop;
    const url = `blob:web-1`;
    expect(await preparePlaybackAddress(file("clip.mp4", size), url)).toBe(address);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual(commands);
    expect(playbackAddress(url)).toBe(address);

    bridge.calls.length = 0;
    revokeTrackUrl(url);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith(url);
    expect(playbackAddress(url)).toBe(url);
    // Only a copy the shell holds is released, once.
    revokeTrackUrl(url);
    expect(bridge.calls).toEqual(desktop ? [{ name: "plugin:media|release", args: { url: address } }] : []);
  });

  it("asks the shell to copy a downloaded file from its path in the import folder", async () => {
    bridge.desktop = true;
    bridge.answer = (name) => (name === "plugin:media|adopt" ? `${SHELL}/fetched` : null);
    const fetched = file("My Song.mp4", 9 * MIB);
    noteDownloadedFile(fetched, "/home/u/.cache/mirolune_yt/vid.mp4");
    expect(await preparePlaybackAddress(fetched, "blob:fetched")).toBe(`${SHELL}/fetched`);
    expect(bridge.calls.map((c) => [c.name, c.args])).toEqual([
      [
        "plugin:media|adopt",
        {
          name: "My Song.mp4",
          size: 9 * MIB,
          lastModified: MODIFIED,
          type: "video/mp4",
          download: "/home/u/.cache/mirolune_yt/vid.mp4",
        },
      ],
    ]);
    revokeTrackUrl("blob:fetched");
  });

  it("hands two files over one after the other, never interleaved", async () => {
    bridge.desktop = true;
    const [video, song] = await Promise.all([
      preparePlaybackAddress(file("clip.mp4", 1.5 * MIB), "blob:v"),
      preparePlaybackAddress(file("song.mp3", 3, "audio/mpeg"), "blob:a"),
    ]);
    expect([video, song]).toEqual([`${SHELL}/copy-1`, `${SHELL}/copy-2`]);
    expect(bridge.calls.map((c) => c.name.slice("plugin:media|".length))).toEqual([
      "adopt",
      "open",
      "write",
      "write",
      "close",
      "adopt",
      "open",
      "write",
      "close",
    ]);
    revokeTrackUrl("blob:v");
    revokeTrackUrl("blob:a");
  });

  it("reads each chunk while the shell writes the one before", async () => {
    bridge.desktop = true;
    const video = file("clip.mp4", 2.5 * MIB);
    const steps: string[] = [];
    const slice = video.slice.bind(video);
    video.slice = (start?: number) => {
      const piece = slice(start, (start ?? 0) + HAND_OVER_CHUNK_BYTES);
      piece.arrayBuffer = async () => {
        steps.push(`read ${(start ?? 0) / MIB}`);
        return new ArrayBuffer(piece.size);
      };
      return piece;
    };
    let writes = 0;
    bridge.answer = (name) => {
      if (name === "plugin:media|write") steps.push(`write ${writes++}`);
      return name === "plugin:media|close" ? `${SHELL}/copy-1` : null;
    };
    expect(await preparePlaybackAddress(video, "blob:ahead")).toBe(`${SHELL}/copy-1`);
    expect(steps).toEqual(["read 0", "read 1", "write 0", "read 2", "write 1", "write 2"]);
    revokeTrackUrl("blob:ahead");
  });

  it("says why when the shell refuses, keeps the object URL, and the next file still goes over", async () => {
    bridge.desktop = true;
    bridge.answer = (name) => {
      if (name === "plugin:media|write") throw "failed to copy the media file: No space left on device";
      return name === "plugin:media|close" ? `${SHELL}/copy-9` : null;
    };
    await expect(preparePlaybackAddress(file("big.mp4", 3), "blob:big")).rejects.toThrow(
      "the file could not be handed to the player (failed to copy the media file: No space left on device)",
    );
    expect(playbackAddress("blob:big")).toBe("blob:big");
    // The partial copy goes at once, before the next hand-over opens.
    expect(bridge.calls.map((c) => c.name)).toEqual([
      "plugin:media|adopt",
      "plugin:media|open",
      "plugin:media|write",
      "plugin:media|abandon",
    ]);
    expect(await preparePlaybackAddress(file("empty.mp4", 0), "blob:next")).toBe(`${SHELL}/copy-9`);
    revokeTrackUrl("blob:next");
  });

  it.each([
    // what the shell answers to the adoption, the commands it is sent, the address, whether the page warns
    ["the copy it made of the chosen file", () => `${SHELL}/own`, ["adopt"], `${SHELL}/own`, false],
    [
      "null: no such file chosen",
      () => null,
      ["adopt", "open", "write", "write", "close"],
      `${SHELL}/copy-1`,
      false,
    ],
    [
      "a failure: the file changed",
      () => {
        throw "the chosen file changed while it was copied";
      },
      ["adopt", "open", "write", "write", "close"],
      `${SHELL}/copy-1`,
      true,
    ],
  ])(
    "a chosen file the shell copies itself, else the page sends it: %s",
    async (_what, adopt, names, address, warns) => {
      bridge.desktop = true;
      const handedOver = bridge.answer;
      bridge.answer = (name, args) => (name === "plugin:media|adopt" ? adopt() : handedOver(name, args));
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      expect(await preparePlaybackAddress(file("clip.mp4", 1.5 * MIB), "blob:chosen")).toBe(address);
      expect(bridge.calls.map((c) => c.name.slice("plugin:media|".length))).toEqual(names);
      expect(playbackAddress("blob:chosen")).toBe(address);
      expect(warn).toHaveBeenCalledTimes(warns ? 1 : 0);
      warn.mockRestore();
      revokeTrackUrl("blob:chosen");
      expect(bridge.calls.at(-1)).toEqual({ name: "plugin:media|release", args: { url: address } });
    },
  );
});

describe("a track's address in the desktop window", () => {
  const store = useProjectStore;
  beforeEach(() => {
    bridge.desktop = true;
    store.setState(store.getInitialState(), true);
    useToastStore.setState({ toasts: [] });
    let urls = 0;
    URL.createObjectURL = vi.fn(() => `blob:track-${++urls}`);
  });

  it("exists before the track; replacing and removing tracks releases their copies", async () => {
    const waveform = { peaks: [0.5], duration: 30, sampleRate: 48000 };
    await store.getState().addTrack(file("clip.mp4", 5), waveform);
    const [first] = store.getState().tracks;
    expect(first.url).toBe("blob:track-1");
    expect(playbackAddress(first.url)).toBe(`${SHELL}/copy-1`);

    await store.getState().addTrack(file("other.mp4", 5), waveform);
    await store.getState().addTrack(file("song.mp3", 5, "audio/mpeg"), waveform);
    store.getState().removeTrack(store.getState().tracks[1].id);
    store.getState().clearMedia();
    const released = bridge.calls.filter((c) => c.name === "plugin:media|release").map((c) => c.args);
    // replaced, removed, cleared
    expect(released).toEqual([
      { url: `${SHELL}/copy-1` },
      { url: `${SHELL}/copy-3` },
      { url: `${SHELL}/copy-2` },
    ]);
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(3);
  });

  it("an element's error names the track whose copy it plays", async () => {
    await store.getState().addTrack(file("clip.mp4", 5), { peaks: [0.5], duration: 30, sampleRate: 48000 });
    const element = document.createElement("video");
    element.setAttribute("src", `${SHELL}/copy-1`);
    Object.defineProperty(element, "error", {
      value: { code: 3, message: "Failed to send data for decoding" },
    });
    reportMediaElementError(element);
    expect(store.getState().tracks.map((t) => [t.name, t.playbackError])).toEqual([
      ["clip.mp4", { kind: "mediaError", code: 3, message: "Failed to send data for decoding" }],
    ]);
    store.getState().clearMedia();
  });

  it("keeps a track the shell could not take and says why on it and in a toast", async () => {
    bridge.answer = (name) => {
      if (name === "plugin:media|write") throw "failed to copy the media file: No space left on device";
      return null;
    };
    await store.getState().addTrack(file("big.mp4", 5), { peaks: [0.5], duration: 30, sampleRate: 48000 });
    const [track] = store.getState().tracks;
    const message =
      "the file could not be handed to the player (failed to copy the media file: No space left on device)";
    expect([track.name, track.url, track.playbackError]).toEqual([
      "big.mp4",
      "blob:track-1",
      { kind: "mediaError", code: 2, message },
    ]);
    expect(playbackAddress(track.url)).toBe("blob:track-1");
    const english = (key: string) => lookup(en, key);
    expect(
      useToastStore
        .getState()
        .toasts.map((t) => [
          t.type,
          t.messageKey,
          typeof t.detail === "function" ? t.detail(english) : t.detail,
        ]),
    ).toEqual([["error", "mediaSelector.cannotPlay", `big.mp4: a read error stopped loading (${message})`]]);
  });
});

describe("a new track's length", () => {
  const store = useProjectStore;
  const probes: HTMLMediaElement[] = [];
  beforeEach(() => {
    store.setState(store.getInitialState(), true);
    URL.createObjectURL = vi.fn(() => "blob:song");
    probes.length = 0;
    // A probe element reads 42 s once it is loading.
    const createElement = document.createElement.bind(document);
    vi.spyOn(document, "createElement").mockImplementation(
      (tag: string, options?: ElementCreationOptions) => {
        const element = createElement(tag, options);
        if (element instanceof HTMLMediaElement) {
          probes.push(element);
          Object.defineProperty(element, "duration", { value: 42 });
          setTimeout(() => element.dispatchEvent(new Event("loadedmetadata")));
        }
        return element;
      },
    );
  });

  it.each([
    // where, whether the shell took the file, the length in its answer to "probe" (a function throws its text),
    // whether a probe element is made, the length
    ["the shell reads it from its copy", true, true, 205.47, false, 205.47],
    ["the container gives none", true, true, null, true, 42],
    ["the shell reads 0 s", true, true, 0, true, 42],
    [
      "the shell cannot read it",
      true,
      true,
      () => "could not read the file's length: Invalid data",
      true,
      42,
    ],
    ["the hand-over failed", true, false, 205.47, true, 42],
    ["the website", false, false, 205.47, true, 42],
  ])("%s", async (_where, desktop, handedOver, answer, probed, seconds) => {
    bridge.desktop = desktop;
    bridge.answer = (name) => {
      if (name === "plugin:media|write" && !handedOver) throw "No space left on device";
      if (name === "plugin:media|close") return `${SHELL}/copy-1`;
      if (name !== "plugin:media|probe") return null;
      if (typeof answer === "function") throw answer();
      return { seconds: answer, streams: [{ codec: "mp3", kind: "audio" }] };
    };
    const song = file("song.mp3", 5, "audio/mpeg");
    await store.getState().addTrack(song);
    const [track] = store.getState().tracks;
    expect([track.duration, track.originalDuration, probes.length > 0]).toEqual([seconds, seconds, probed]);
    const asked = (command: string) => bridge.calls.filter((c) => c.name === command).map((c) => c.args);
    expect(asked("plugin:media|probe")).toEqual(handedOver ? [{ url: `${SHELL}/copy-1` }] : []);
    // The streams the shell listed are the check's; else the page reads the file (not media here: none).
    const listed = handedOver && typeof answer !== "function";
    expect(await listStreamsOf(song)).toEqual(listed ? { streams: [{ codec: "mp3", isAudio: true }] } : null);
    // The shell's copy has its sound decoded for the waveform from the start.
    expect(asked("plugin:media|sound")).toEqual(handedOver ? [{ url: `${SHELL}/copy-1` }] : []);
    store.getState().clearMedia();
  });
});

describe("the sound decoded as the track is added", () => {
  const store = useProjectStore;
  const SOUND = `${SHELL}/sound-1`;
  let answers: Record<string, unknown>;
  beforeEach(() => {
    store.setState(store.getInitialState(), true);
    let urls = 0;
    URL.createObjectURL = vi.fn(() => `blob:song-${++urls}`);
    bridge.desktop = true;
    answers = {
      "plugin:media|close": `${SHELL}/copy-1`,
      "plugin:media|probe": { seconds: 240, streams: [] },
      "plugin:media|sound": SOUND,
      "plugin:media|peaks": { sampleRate: 48000, frames: 9, peaks: { 2: [1, 0] } },
    };
    bridge.answer = (name) => answers[name] ?? null;
  });
  const song = () => file("song.mp3", 5, "audio/mpeg");
  const commands = () =>
    bridge.calls.filter((c) => /sound|peaks|release/.test(c.name)).map((c) => [c.name, c.args]);

  it("is the one the waveform takes, and is let go when the track goes before its analysis", async () => {
    await store.getState().addTrack(song());
    expect((await shellPeaks(`${SHELL}/copy-1`, [2]))?.peaks).toEqual({ 2: [1, 0] });
    expect(commands()).toEqual([
      ["plugin:media|sound", { url: `${SHELL}/copy-1` }],
      ["plugin:media|peaks", { url: SOUND, counts: [2] }],
      ["plugin:media|release", { url: SOUND }],
    ]);

    bridge.calls.length = 0;
    answers["plugin:media|close"] = `${SHELL}/copy-2`;
    await store.getState().addTrack(song());
    store.getState().clearMedia();
    await vi.waitFor(() =>
      expect(commands()).toEqual([
        ["plugin:media|sound", { url: `${SHELL}/copy-2` }],
        ["plugin:media|release", { url: `${SHELL}/copy-1` }],
        ["plugin:media|release", { url: `${SHELL}/copy-2` }],
        ["plugin:media|release", { url: SOUND }],
      ]),
    );
  });

  it("is not asked for a file whose waveform is known", async () => {
    const known = { peaks: [1], duration: 240, sampleRate: 48000 };
    store.setState({ cachedPeaks: { [peaksCacheKey(song())]: known } });
    await store.getState().addTrack(song());
    expect(commands()).toEqual([]);
  });
});
