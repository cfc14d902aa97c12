import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import {
  INVALID_STRUCTURE,
  loadProject,
  serializeProject,
  startNewProject,
} from "../../../../page/editor/project/projectFile";
import { onSignal } from "../../../../page/frame/bridge";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { defaultStyleConfig, sampleBackgrounds } from "../../../../page/render/styleConfig";

// The media cache as a map of names (jsdom's Blob does not survive the database's structured clone).
const cached = new Map<string, File>();
vi.mock("../../../../page/media/mediaCache", () => ({
  cacheMediaFile: async (file: File) => void cached.set(file.name, file),
  getCachedMediaFile: async (name: string) => cached.get(name) ?? null,
}));
// Every probed file is 200 s long.
vi.mock("../../../../page/media/probeMediaDuration", () => ({
  FALLBACK_DURATION_SEC: 180,
  probeMediaDuration: async () => 200,
}));

const store = useProjectStore;
let urlCount = 0;

function line(
  id: string,
  text: string,
  times: [number | null, number | null][],
  extra: Partial<LyricsLine> = {},
): LyricsLine {
  const words = text.split(" ");
  return {
    id,
    text,
    syllables: words.map((word, k) => ({
      id: `${id}-${k}`,
      text: word,
      startTime: times[k][0],
      endTime: times[k][1],
    })),
    startTime: times[0][0],
    endTime: times[times.length - 1][1],
    isVerseStart: false,
    ...extra,
  };
}

const savedLines: LyricsLine[] = [
  line("l1", "hello world", [
    [1, 1.5],
    [1.5, 2.25],
  ]),
  {
    ...line("l2", "kanji", [[3, 4]], { isVerseStart: true, translation: "a translation" }),
    syllables: [{ id: "l2-0", text: "漢字", ruby: "かんじ", startTime: 3, endTime: 4 }],
  },
  line("l3", "unsynced", [[null, null]]),
];

const media = (name: string, type: string) => new File(["data"], name, { type, lastModified: 1 });

// A project text with the given top-level fields over a small valid one.
const project = (fields: Record<string, unknown>) =>
  JSON.stringify({ version: "1.3", lyricsInput: "hello world", lines: savedLines, ...fields });

function signals() {
  const seen: string[] = [];
  const stops = [
    onSignal("mirolune:project-loaded", () => seen.push("project-loaded")),
    onSignal("mirolune:analyze-media", (d) => seen.push(`analyze ${d.file.name}`)),
  ];
  return {
    seen,
    stop: () => {
      for (const stop of stops) stop();
    },
  };
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
  cached.clear();
  urlCount = 0;
  URL.createObjectURL = vi.fn(() => `blob:url-${++urlCount}`);
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => vi.restoreAllMocks());

describe("saving", () => {
  it("writes compact JSON with its keys in order and no object addresses", async () => {
    cached.set("clip.mp4", media("clip.mp4", "video/mp4"));
    await store.getState().addTrack(media("clip.mp4", "video/mp4"));
    store.setState({
      lyricsInput: "hello world",
      lines: savedLines,
      songMeta: { title: "T", composer: "C", note: "N" },
    });
    store.getState().updateStyleConfig({ bgImage: "blob:img", bgImageName: "sample:sample-2" });
    const text = serializeProject();
    expect(text).not.toMatch(/\s"|":\s|,\s"/);
    expect(text).not.toContain("blob:");
    const file = JSON.parse(text);
    expect(Object.keys(file)).toEqual([
      "version",
      "lyricsInput",
      "lines",
      "songMeta",
      "styleConfig",
      "media",
    ]);
    expect(Object.keys(file.styleConfig)).toEqual(Object.keys(defaultStyleConfig));
    expect(Object.keys(file.lines[1])).toEqual([
      "id",
      "text",
      "syllables",
      "startTime",
      "endTime",
      "isVerseStart",
      "translation",
    ]);
    expect(Object.keys(file.lines[1].syllables[0])).toEqual(["id", "text", "ruby", "startTime", "endTime"]);
    expect([file.version, file.styleConfig.bgImage, file.styleConfig.bgVideo]).toEqual([
      "1.3",
      "sample:sample-2",
      "clip.mp4",
    ]);
    expect(file.media).toEqual({
      tracks: [{ name: "clip.mp4", type: "video", offset: 0, duration: 200, originalOffset: 0, volume: 1 }],
      bgImageName: "sample:sample-2",
    });
  });

  it("writes the text rebuilt from the lines when the lyric text is empty", () => {
    store.setState({ lyricsInput: "", lines: savedLines });
    expect(JSON.parse(serializeProject()).lyricsInput).toBe("hello world\n\n漢字[かんじ]\nunsynced");
  });
});

describe("loading", () => {
  it("round trip: the same lines, text, metadata, style and tracks come back", async () => {
    cached.set("song.mp3", media("song.mp3", "audio/mpeg"));
    await store.getState().addTrack(media("song.mp3", "audio/mpeg"));
    const s = store.getState();
    s.updateTrackOffset(s.tracks[0].id, 1.5);
    s.updateTrackVolume(s.tracks[0].id, 0.4);
    s.updateTrackDuration(s.tracks[0].id, 150);
    s.updateTrackOriginalOffset(s.tracks[0].id, -12);
    store.setState({
      lyricsInput: "hello world\n\n漢字[かんじ]\nunsynced",
      lines: savedLines,
      songMeta: { title: "Song", composer: "Me", note: "" },
    });
    s.updateStyleConfig({
      fontSize: 60,
      activeColor: "#ff0000",
      layoutMode: "scroll",
      bgType: "image",
      bgImage: "/x.png",
      bgImageName: "sample:sample-5",
    });
    const text = serializeProject();
    const before = store.getState();

    startNewProject();
    store.getState().updateSongMeta({ title: "other", composer: "", note: "x" });
    const seen = signals();
    expect(await loadProject(text)).toEqual({ missingMedia: [] });
    seen.stop();
    const after = store.getState();
    expect(after.lines).toEqual(before.lines);
    expect(after.lyricsInput).toBe(before.lyricsInput);
    expect(after.songMeta).toEqual(before.songMeta);
    expect({ ...after.styleConfig, bgImage: null }).toEqual({ ...before.styleConfig, bgImage: null });
    expect(after.styleConfig.bgImage).toBe(sampleBackgrounds[4].url);
    expect(
      after.tracks.map(({ name, offset, volume, duration, originalOffset, originalDuration }) => [
        name,
        offset,
        volume,
        duration,
        originalOffset,
        originalDuration,
      ]),
    ).toEqual([["song.mp3", 1.5, 0.4, 150, -12, 200]]);
    expect(seen.seen).toEqual(["analyze song.mp3", "project-loaded"]);
  });

  it("changes the lyric text only together with the signal, after the media are restored", async () => {
    cached.set("song.mp3", media("song.mp3", "audio/mpeg"));
    const log: string[] = [];
    const stopStore = store.subscribe((s, old) => {
      if (s.tracks !== old.tracks && s.tracks.length > 0 && log.at(-1) !== "tracks") log.push("tracks");
      if (s.lyricsInput !== old.lyricsInput) {
        log.push("text");
        queueMicrotask(() => log.push("next task"));
      }
    });
    const stopSignal = onSignal("mirolune:project-loaded", () => log.push("loaded"));
    const track = { name: "song.mp3", type: "audio", offset: 0, duration: 200, originalOffset: 0, volume: 1 };
    await loadProject(project({ media: { tracks: [track] } }));
    stopStore();
    stopSignal();
    expect(log).toEqual(["tracks", "text", "loaded", "next task"]);
  });

  it("keeps an empty lyric text from the file and rebuilds a missing one; the lines come from the file", async () => {
    await loadProject(project({ lyricsInput: "" }));
    expect([store.getState().lyricsInput, store.getState().lines]).toEqual(["", savedLines]);
    await loadProject(project({ lyricsInput: null }));
    expect(store.getState().lyricsInput).toBe("hello world\n\n漢字[かんじ]\nunsynced");
  });

  it("undo right after a load brings back the previous lines under the loaded text and style", async () => {
    store.getState().setLyricsInput("old words");
    const oldLines = store.getState().lines;
    await loadProject(project({ styleConfig: { fontSize: 77 } }));
    store.getState().undo();
    const s = store.getState();
    expect(s.lines).toEqual(oldLines);
    expect([s.lyricsInput, s.styleConfig.fontSize]).toEqual(["hello world", 77]);
  });

  it("lists the names the media cache lacks, skips entries that are not tracks, and keeps tracks when the file has no media", async () => {
    cached.set("clip.mp4", media("clip.mp4", "video/mp4"));
    cached.set("song.mp3", media("song.mp3", "audio/mpeg"));
    await store.getState().addTrack(media("song.mp3", "audio/mpeg"));
    await loadProject(project({}));
    expect(store.getState().tracks.map((t) => t.name)).toEqual(["song.mp3"]);

    const tracks = [
      { name: "gone.mp3", type: "audio", offset: 0, duration: 10, originalOffset: 0, volume: 1 },
      { name: "clip.mp4", type: "video", offset: 2, duration: 0, originalOffset: 0, volume: 0.5 },
      { name: "bad.mp3", type: "audio", offset: "2", duration: 10, originalOffset: 0, volume: 1 },
      { name: "weird.mp3", type: "midi", offset: 0, duration: 10, originalOffset: 0, volume: 1 },
      "not a track",
    ];
    const text = project({ media: { tracks, bgImageName: null } }).replace('"offset":2', '"offset":null');
    const { missingMedia } = await loadProject(text);
    expect(missingMedia).toEqual(["gone.mp3", "clip.mp4", "bad.mp3", "weird.mp3", "#5"]);
    expect(store.getState().tracks).toEqual([]);

    const { missingMedia: none } = await loadProject(project({ media: { tracks: [tracks[1]] } }));
    expect(none).toEqual([]);
    // a saved duration of 0 keeps the probed length
    expect(store.getState().tracks.map((t) => [t.name, t.offset, t.duration, t.volume])).toEqual([
      ["clip.mp4", 2, 200, 0.5],
    ]);
  });

  it.each([
    [
      "a sample background",
      "sample:sample-3",
      "image",
      [sampleBackgrounds[2].url, "sample:sample-3", "image"],
      [],
    ],
    [
      "a sample id that names no sample is not reported",
      "sample:sample-99",
      "image",
      [null, "sample:sample-99", "color"],
      [],
    ],
    ["a cached user image", "photo.png", "image", ["blob:url-1", "photo.png", "image"], []],
    ["a user image missing from the cache", "lost.png", "image", [null, "lost.png", "color"], ["lost.png"]],
    ["a video background without a video track", null, "video", [null, null, "color"], []],
  ])("background: %s", async (_case, reference, bgType, expected, missing) => {
    cached.set("photo.png", media("photo.png", "image/png"));
    const text = project({
      styleConfig: { ...defaultStyleConfig, bgType, bgImageName: reference },
      media: { tracks: [], bgImageName: reference },
    });
    const { missingMedia } = await loadProject(text);
    const style = store.getState().styleConfig;
    expect([style.bgImage, style.bgImageName, style.bgType]).toEqual(expected);
    expect(missingMedia).toEqual(missing);
  });

  it("a video background follows the restored video track", async () => {
    cached.set("clip.mp4", media("clip.mp4", "video/mp4"));
    const track = { name: "clip.mp4", type: "video", offset: 0, duration: 200, originalOffset: 0, volume: 1 };
    await loadProject(
      project({ styleConfig: { bgType: "video", bgVideo: "clip.mp4" }, media: { tracks: [track] } }),
    );
    const s = store.getState();
    expect([s.styleConfig.bgType, s.styleConfig.bgVideo]).toEqual(["video", s.tracks[0].url]);
  });

  it("style fields of the wrong type keep their current values; legacy records are migrated", async () => {
    store.getState().updateStyleConfig({ fontSize: 50, fillColor: "#123456" });
    await loadProject(
      project({
        styleConfig: {
          fontSize: "big",
          fillColor: 7,
          bold: "yes",
          activeColor: "#00ff00",
          layoutMode: "subtitles",
          notAField: 1,
          bgColor: null,
        },
      }).replace('"activeColor"', '"strokeWidth":1e999,"activeColor"'),
    );
    const style = store.getState().styleConfig;
    expect([
      style.fontSize,
      style.fillColor,
      style.bold,
      style.activeColor,
      style.layoutMode,
      style.strokeWidth,
      style.bgColor,
    ]).toEqual([50, "#123456", false, "#00ff00", "one-row", 3, "#090909"]);
    expect("notAField" in style).toBe(false);
  });

  it("style numbers beyond what their controls allow are brought into range", async () => {
    const hostile = {
      countdownDuration: 1e9,
      fontSize: 1e6,
      positionX: -1e9,
      scrollVisibleLines: 7.6,
      translationScale: 0,
      shadowDirection: 720,
      exitFadePercent: 12.4,
      introTitleSize: 2,
    };
    await loadProject(project({ styleConfig: hostile }));
    const style = store.getState().styleConfig;
    expect(Object.keys(hostile).map((key) => [key, style[key as keyof typeof style]])).toEqual([
      ["countdownDuration", 60],
      ["fontSize", 100],
      ["positionX", -50],
      ["scrollVisibleLines", 8],
      ["translationScale", 0.3],
      ["shadowDirection", 180],
      ["exitFadePercent", 12],
      ["introTitleSize", 24],
    ]);
  });

  it("a trimmed start before 0 and times up to a day load as saved", async () => {
    cached.set("song.mp3", media("song.mp3", "audio/mpeg"));
    const track = {
      name: "song.mp3",
      type: "audio",
      offset: 0,
      duration: 170,
      originalOffset: -30,
      volume: 1,
    };
    const long = line("long", "day", [[86_399, 86_400]]);
    await loadProject(project({ lines: [long], media: { tracks: [track] } }));
    const s = store.getState();
    expect([s.lines[0].syllables[0].endTime, s.tracks[0].originalOffset]).toEqual([86_400, -30]);
  });

  it("song metadata: fields present replace, fields absent stay, no record means empty texts", async () => {
    store.getState().updateSongMeta({ title: "Old", composer: "Old C", note: "Old N" });
    await loadProject(project({ songMeta: { title: "New", composer: 5 } }));
    expect(store.getState().songMeta).toEqual({ title: "New", composer: "Old C", note: "Old N" });
    await loadProject(project({}));
    expect(store.getState().songMeta).toEqual({ title: "", composer: "", note: "" });
  });

  const goodLine = savedLines[0];
  const syllable = goodLine.syllables[0];
  it.each([
    ["malformed JSON", "{lines:", SyntaxError],
    ["no lines", JSON.stringify({ lyricsInput: "x" }), INVALID_STRUCTURE],
    ["lines not a list", JSON.stringify({ lines: { 0: goodLine } }), INVALID_STRUCTURE],
    ["a JSON list", "[]", INVALID_STRUCTURE],
    ["null", "null", INVALID_STRUCTURE],
    ["a line that is a text", project({ lines: [goodLine, "la la"] }), INVALID_STRUCTURE],
    [
      "a line without syllables",
      project({ lines: [{ ...goodLine, syllables: undefined }] }),
      INVALID_STRUCTURE,
    ],
    [
      "a syllable with a text time",
      project({ lines: [{ ...goodLine, syllables: [{ ...syllable, startTime: "1" }] }] }),
      INVALID_STRUCTURE,
    ],
    ["a syllable that is null", project({ lines: [{ ...goodLine, syllables: [null] }] }), INVALID_STRUCTURE],
    ["a numeric line id", project({ lines: [{ ...goodLine, id: 4 }] }), INVALID_STRUCTURE],
    [
      "a verse mark that is not a boolean",
      project({ lines: [{ ...goodLine, isVerseStart: 1 }] }),
      INVALID_STRUCTURE,
    ],
    [
      "a translation that is not a text",
      project({ lines: [{ ...goodLine, translation: 3 }] }),
      INVALID_STRUCTURE,
    ],
    ["an infinite time", project({}).replace('"startTime":1,', '"startTime":1e999,'), INVALID_STRUCTURE],
    // times no song reaches: the timeline would build an element per second of them
    [
      "a syllable ending at 1e12 s",
      project({ lines: [{ ...goodLine, syllables: [{ ...syllable, endTime: 1e12 }] }] }),
      INVALID_STRUCTURE,
    ],
    ["a negative syllable start", project({ lines: [line("n", "neg", [[-1, 2]])] }), INVALID_STRUCTURE],
    [
      "a line ending just after a day",
      project({ lines: [{ ...goodLine, endTime: 86_400.5 }] }),
      INVALID_STRUCTURE,
    ],
    ...(
      [
        ["offset", 1e12],
        ["offset", -2],
        ["duration", -1],
        ["duration", 1e7],
        ["originalOffset", -1e7],
      ] as const
    ).map(([key, value]): [string, string, string] => [
      `a track ${key} of ${value}`,
      project({
        media: {
          tracks: [
            {
              name: "song.mp3",
              type: "audio",
              offset: 0,
              duration: 10,
              originalOffset: 0,
              volume: 1,
              [key]: value,
            },
          ],
        },
      }),
      INVALID_STRUCTURE,
    ]),
  ])("%s fails the load and changes nothing", async (_case, text, error) => {
    cached.set("song.mp3", media("song.mp3", "audio/mpeg"));
    await store.getState().addTrack(media("song.mp3", "audio/mpeg"));
    store.getState().setLyricsInput("keep me");
    store.getState().updateStyleConfig({ fontSize: 61 });
    const before = store.getState();
    const seen = signals();
    await expect(loadProject(text)).rejects.toThrow(error as string);
    seen.stop();
    expect(store.getState()).toBe(before);
    expect(seen.seen).toEqual([]);
  });
});

describe("new project", () => {
  it("wipes media, lyrics and history, resets the style, keeps the song metadata", async () => {
    await store.getState().addTrack(media("song.mp3", "audio/mpeg"));
    store.getState().setLyricsInput("words here");
    store.getState().setLines(savedLines);
    store.getState().updateSongMeta({ title: "Keep", composer: "Me", note: "too" });
    store.getState().updateStyleConfig({ fontSize: 90 });
    store.setState({ isPlaying: true, currentTime: 12 });
    const seen = signals();
    startNewProject();
    seen.stop();
    const s = store.getState();
    expect([s.tracks, s.lyricsInput, s.undoStack, s.redoStack, s.isPlaying, s.currentTime]).toEqual([
      [],
      "",
      [],
      [],
      false,
      0,
    ]);
    expect(s.lines).toEqual(store.getInitialState().lines);
    expect(s.styleConfig).toEqual(defaultStyleConfig);
    expect(s.songMeta).toEqual({ title: "Keep", composer: "Me", note: "too" });
    expect(seen.seen).toEqual(["project-loaded"]);
  });
});

describe("track setters", () => {
  it.each([Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY])("ignore %s", async (bad) => {
    await store.getState().addTrack(media("song.mp3", "audio/mpeg"));
    const s = store.getState();
    const id = s.tracks[0].id;
    s.updateTrackOffset(id, bad);
    s.updateTrackVolume(id, bad);
    s.updateTrackDuration(id, bad);
    s.updateTrackOriginalOffset(id, bad);
    expect(store.getState().tracks[0]).toMatchObject({
      offset: 0,
      volume: 1,
      duration: 200,
      originalOffset: 0,
    });
  });
});
