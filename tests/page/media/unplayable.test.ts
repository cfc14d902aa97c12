import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { act, render, screen } from "@testing-library/react";
import { createElement } from "react";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { TrackLane } from "../../../page/editor/timeline/TrackLane";
import { dictionaries } from "../../../page/frame/i18n/dictionaries";
import { LanguageProvider, useLanguage } from "../../../page/frame/i18n/LanguageProvider";
import { lookup } from "../../../page/frame/i18n/translate";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { ToastStack } from "../../../page/frame/widgets/ToastStack";
import { useToastStore } from "../../../page/frame/widgets/toast";
import { encoderStreamList } from "../../../page/media/streamList";
import {
  describeUnplayable,
  inspectMediaStreams,
  reportMediaElementError,
  reportUnplayableMedia,
  reportUnreadableSound,
  type UnplayableReason,
} from "../../../page/media/unplayable";
import { toneWavBytes } from "../../browser/pages/wav";

const store = useProjectStore;
const inLanguage = (code: string) => (key: string) => lookup(dictionaries[code], key);
const english = inLanguage("en");
const toasts = () =>
  useToastStore
    .getState()
    .toasts.map((t) => [t.type, t.messageKey, typeof t.detail === "function" ? t.detail(english) : t.detail]);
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

const H265: UnplayableReason = { kind: "noDecoder", video: ["H.265"], sound: [] };

describe("a file the window cannot play", () => {
  it("is told once by name with the reason, only its own track is marked, and a later reason replaces a start that did not come", () => {
    const before = store.getState();
    reportUnplayableMedia("clip.mp4", H265);
    reportUnplayableMedia("clip.mp4", { kind: "mediaError", code: 3, message: "" });
    reportUnplayableMedia("gone.mp3", H265);
    reportUnplayableMedia("song.m4a", { kind: "notStarted", readyState: 0 });
    reportUnplayableMedia("song.m4a", { kind: "mediaError", code: 4, message: "" });
    expect(toasts()).toEqual([
      ["error", "mediaSelector.cannotPlay", "clip.mp4: no decoder here for its video: H.265"],
      [
        "error",
        "mediaSelector.cannotPlay",
        "song.m4a: it did not start playing and made no progress for 10 seconds: nothing of it had loaded",
      ],
    ]);
    expect(marks()).toEqual([
      ["clip.mp4", H265],
      ["song.m4a", { kind: "mediaError", code: 4, message: "" }],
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
  });

  it("a failed sound decode of a file with sound is told with the decoder's message", async () => {
    const song = new File([toneWavBytes(0.5, 8000, 4000)], "song.m4a", { type: "audio/mp4" });
    await reportUnreadableSound(song, "Decoding failed");
    expect(toasts()).toEqual([
      ["error", "mediaSelector.cannotPlay", "song.m4a: its sound could not be decoded (Decoding failed)"],
    ]);
  });
});

// Hands the test the provider's switch of language.
const languageSwitch = { to: (_code: string) => {} };
function Switch() {
  languageSwitch.to = useLanguage().setLanguage;
  return null;
}

describe("the reason in the user's language", () => {
  const REFUSED = "Missing decoder: MPEG-4 AAC";
  const DECODE = "Failed to send data for decoding";
  it.each<[UnplayableReason, string, string]>([
    [{ kind: "mediaError", code: 1, message: "" }, "読み込みが中止されました", "загрузка была остановлена"],
    [
      { kind: "mediaError", code: 2, message: "" },
      "読み取りエラーで読み込みが止まりました",
      "ошибка чтения остановила загрузку",
    ],
    [
      { kind: "mediaError", code: 3, message: DECODE },
      `ファイルをデコードできませんでした (${DECODE})`,
      `не удалось декодировать файл (${DECODE})`,
    ],
    [
      { kind: "mediaError", code: 4, message: REFUSED },
      `この形式を読めるデコーダーがここにはありません (${REFUSED})`,
      `здесь нет декодера, который читает этот формат (${REFUSED})`,
    ],
    [
      { kind: "mediaError", code: null, message: "" },
      "メディアエンジンがファイルを受け付けませんでした",
      "медиадвижок отказался от файла",
    ],
    [H265, "映像のデコーダーがここにはありません： H.265", "здесь нет декодера для его видео: H.265"],
    [
      { kind: "noDecoder", video: [], sound: ["AAC"] },
      "音声のデコーダーがここにはありません： AAC",
      "здесь нет декодера для его звука: AAC",
    ],
    [
      { kind: "noDecoder", video: ["H.264"], sound: ["AAC"] },
      "映像と音声のデコーダーがここにはありません： H.264, AAC",
      "здесь нет декодера ни для его видео, ни для его звука: H.264, AAC",
    ],
    [
      { kind: "soundUnreadable", message: "EncodingError: Decoding failed" },
      "音声をデコードできませんでした (EncodingError: Decoding failed)",
      "не удалось декодировать его звук (EncodingError: Decoding failed)",
    ],
    [
      { kind: "notStarted", readyState: 0 },
      "再生が始まらず、10秒間まったく進みませんでした： まだ何も読み込まれていません",
      "воспроизведение не началось, и за 10 секунд не было никакого продвижения: ничего ещё не загрузилось",
    ],
    [
      { kind: "notStarted", readyState: 1 },
      "再生が始まらず、10秒間まったく進みませんでした： 長さしか読み込まれていません",
      "воспроизведение не началось, и за 10 секунд не было никакого продвижения: загрузилась только длительность",
    ],
    [
      { kind: "notStarted", readyState: 2 },
      "再生が始まらず、10秒間まったく進みませんでした： 最初の瞬間しか読み込まれていません",
      "воспроизведение не началось, и за 10 секунд не было никакого продвижения: загрузился только первый момент",
    ],
    [
      { kind: "notStarted", readyState: 4 },
      "再生が始まらず、10秒間まったく進みませんでした： 十分に読み込まれましたが、止まったままです",
      "воспроизведение не началось, и за 10 секунд не было никакого продвижения: загрузилось достаточно, но воспроизведение стояло на месте",
    ],
  ])("%j", (reason, ja, ru) => {
    expect([
      describeUnplayable(reason, inLanguage("ja")),
      describeUnplayable(reason, inLanguage("ru")),
    ]).toEqual([ja, ru]);
    // every language has its own words for it, none falls back to a key
    for (const code of Object.keys(dictionaries))
      expect(describeUnplayable(reason, inLanguage(code))).not.toMatch(/mediaSelector\./);
  });

  it("the toast and the lane's mark follow a switch of language", () => {
    // the lane's waveform has nothing to draw on here
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    reportUnplayableMedia("clip.mp4", H265);
    const video = () => store.getState().tracks[0];
    const lane = () =>
      createElement(TrackLane, {
        track: video(),
        duration: 2,
        zoom: 50,
        containerWidth: 400,
        totalWidth: 400,
        showRuler: false,
        scrollRef: { current: null },
        onSeekPress: () => {},
      });
    render(createElement(LanguageProvider, null, createElement(Switch), createElement(ToastStack), lane()));
    const shown = () => [
      screen.getByRole("status").textContent,
      document.querySelector("[data-track-unplayable]")?.textContent,
    ];
    expect(shown()).toEqual([
      "This file cannot be played hereclip.mp4: no decoder here for its video: H.265",
      "This file cannot be played here: no decoder here for its video: H.265",
    ]);
    act(() => languageSwitch.to("ru"));
    expect(shown()).toEqual([
      "Этот файл не удаётся воспроизвести здесьclip.mp4: здесь нет декодера для его видео: H.265",
      "Этот файл не удаётся воспроизвести здесь: здесь нет декодера для его видео: H.265",
    ]);
  });
});

// Real containers made by the encoder users' files come from, and engines that refuse one codec or another.
describe("the stream check", () => {
  let folder = "";
  const made: Record<string, Blob> = {};
  beforeAll(() => {
    folder = mkdtempSync(join(tmpdir(), "mirolune-streams-"));
    const tone = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"];
    const make = (name: string, args: string[]) => {
      const path = join(folder, name);
      execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...args, "-shortest", path]);
      made[name] = new Blob([readFileSync(path)]);
    };
    make("clip.mp4", [
      "-f",
      "lavfi",
      "-i",
      "color=c=red:size=64x64:rate=25:duration=1",
      ...tone,
      "-c:v",
      "libx264",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "aac",
    ]);
    make("song.opus", [...tone, "-c:a", "libopus"]);
  });
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  // The streams of the files as the encoder lists them (with a song's cover picture, which no check knows).
  const ENCODER_LISTS: Record<string, { codec: string; kind: string }[]> = {
    "clip.mp4": [
      { codec: "h264", kind: "video" },
      { codec: "aac", kind: "audio" },
    ],
    "song.opus": [
      { codec: "opus", kind: "audio" },
      { codec: "mjpeg", kind: "video" },
    ],
  };

  // An engine with no decoder for the codecs whose type holds one of the given words.
  const refusing =
    (...words: string[]) =>
    (type: string) =>
      words.some((word) => type.includes(word)) ? "" : "probably";

  it.each<[string, string[], MediaStreamsCase]>([
    ["clip.mp4", [], { video: [], sound: [] }],
    ["clip.mp4", ["avc1"], { video: ["H.264"], sound: [] }],
    ["clip.mp4", ["mp4a"], { video: [], sound: ["AAC"] }],
    ["clip.mp4", ["avc1", "mp4a"], { video: ["H.264"], sound: ["AAC"] }],
    ["song.opus", [], { video: [], sound: [] }],
    ["song.opus", ["opus"], { video: [], sound: ["Opus"] }],
    ["song.opus", ["avc1", "mp4a"], { video: [], sound: [] }],
  ])("%s with an engine refusing %j", async (name, refused, undecodable) => {
    expect(await inspectMediaStreams(made[name], refusing(...refused))).toEqual({
      hasAudio: true,
      undecodable,
    });
    // The same from the streams as the shell's encoder lists them, by its own names.
    const listed = async () => encoderStreamList(ENCODER_LISTS[name]);
    expect(await inspectMediaStreams(made[name], refusing(...refused), listed)).toEqual({
      hasAudio: true,
      undecodable,
    });
  });

  it("a blob that is no container is given the benefit of the doubt", async () => {
    expect(await inspectMediaStreams(new Blob([new Uint8Array(64)]), () => "")).toEqual({
      hasAudio: null,
      undecodable: { video: [], sound: [] },
    });
  });
});

type MediaStreamsCase = { video: string[]; sound: string[] };
