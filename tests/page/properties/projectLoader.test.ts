// Property of the project loader over any JSON object shaped like a project file (right and wrong field
// types mixed, keys dropped, extra keys, times and style numbers far beyond what a song or a control can
// have): it either loads into a project the editor can hold, or fails with an error text and leaves the
// store exactly as it was; either way the editor still draws every pane.
import { fc, test } from "@fast-check/vitest";
import { act, render } from "@testing-library/react";
import { createElement } from "react";
import { beforeEach, describe, expect, vi } from "vitest";
import {
  INVALID_STRUCTURE,
  loadProject,
  MAX_PROJECT_SECONDS,
  styleNumberRanges,
} from "../../../page/editor/project/projectFile";
import { LanguageProvider } from "../../../page/frame/i18n/LanguageProvider";
import { EditorPage } from "../../../page/frame/layout/EditorPage";
import { type ProjectState, useProjectStore } from "../../../page/frame/store/projectStore";
import { defaultStyleConfig } from "../../../page/render/styleConfig";
import { installFakeCanvas } from "../export/canvasFake";
import { AccountProviders } from "../frame/account/harness";

// The media cache as a map of names (jsdom's Blob does not survive the database's structured clone).
const cached = new Map<string, File>([
  ["song.mp3", new File(["a"], "song.mp3", { type: "audio/mpeg" })],
  ["clip.mp4", new File(["v"], "clip.mp4", { type: "video/mp4" })],
  ["photo.png", new File(["p"], "photo.png", { type: "image/png" })],
]);
vi.mock("../../../page/media/mediaCache", () => ({
  cacheMediaFile: async (file: File) => void cached.set(file.name, file),
  getCachedMediaFile: async (name: string) => cached.get(name) ?? null,
}));
vi.mock("../../../page/media/probeMediaDuration", () => ({
  FALLBACK_DURATION_SEC: 180,
  probeMediaDuration: async () => 200,
}));

const store = useProjectStore;

// Mostly the right type, now and then any JSON value in its place.
const or = <T>(right: fc.Arbitrary<T>) =>
  fc.oneof({ weight: 8, arbitrary: right as fc.Arbitrary<unknown> }, fc.jsonValue({ maxDepth: 1 }));
// Any finite number, now and then one of the sizes that once made the timeline or the countdown build
// or walk an element per unit.
const hostile = fc.constantFrom(1e12, 1e9, 1e7, -1, -1e7, MAX_PROJECT_SECONDS + 0.5);
const number = fc.oneof(
  { weight: 4, arbitrary: fc.double({ noNaN: true, noDefaultInfinity: true }) },
  { weight: 1, arbitrary: hostile },
);
const time = fc.oneof(fc.constant(null), number, fc.double({ min: 0, max: 600, noNaN: true }));
const text = fc.string({ maxLength: 6 });

const syllable = fc.record(
  { id: or(text), text: or(text), ruby: or(text), startTime: or(time), endTime: or(time) },
  { requiredKeys: ["id", "text", "startTime", "endTime"] },
);
const line = fc.record(
  {
    id: or(text),
    text: or(text),
    syllables: or(fc.array(syllable, { maxLength: 3 })),
    startTime: or(time),
    endTime: or(time),
    isVerseStart: or(fc.boolean()),
    translation: or(text),
  },
  { requiredKeys: ["id", "text", "syllables", "startTime", "endTime", "isVerseStart"] },
);

// A value of the style field's own type.
function styleValue(key: string): fc.Arbitrary<unknown> {
  const own = (defaultStyleConfig as Record<string, unknown>)[key];
  if (own === null) return fc.oneof(fc.constant(null), text);
  if (typeof own === "number") return number;
  if (typeof own === "boolean") return fc.boolean();
  return fc.oneof(fc.constant(own), fc.constantFrom("color", "image", "video", "visuals"), text);
}
const styleKeys = [...Object.keys(defaultStyleConfig), "showTranslation", "bogus"];
const styleConfig = fc
  .array(
    fc.constantFrom(...styleKeys).chain((key) => fc.tuple(fc.constant(key), or(styleValue(key)))),
    { maxLength: 12 },
  )
  .map((entries) => Object.fromEntries(entries));

const fileName = fc.constantFrom(
  "song.mp3",
  "clip.mp4",
  "photo.png",
  "gone.mp3",
  "",
  "sample:sample-3",
  "sample:no",
);
const track = fc.record(
  {
    name: or(fileName),
    type: or(fc.constantFrom("audio", "video")),
    offset: or(number),
    duration: or(number),
    originalOffset: or(number),
    volume: or(fc.double({ min: 0, max: 1, noNaN: true })),
  },
  { requiredKeys: ["name", "type", "offset", "duration", "originalOffset", "volume"] },
);
const media = fc.record(
  { tracks: or(fc.array(track, { maxLength: 3 })), bgImageName: or(fc.oneof(fc.constant(null), fileName)) },
  { requiredKeys: [] },
);

const projectObject = fc.record(
  {
    version: or(fc.constant("1.3")),
    lyricsInput: or(fc.oneof(fc.constant(null), text)),
    lines: or(fc.array(line, { maxLength: 4 })),
    songMeta: or(fc.record({ title: or(text), composer: or(text), note: or(text) }, { requiredKeys: [] })),
    styleConfig: or(styleConfig),
    media: or(media),
  },
  { requiredKeys: [] },
);

const isText = (v: unknown) => typeof v === "string";
const isOptionalText = (v: unknown) => v === undefined || typeof v === "string";
const isTime = (v: unknown) => v === null || (typeof v === "number" && v >= 0 && v <= MAX_PROJECT_SECONDS);
const within = (v: number, min: number, max: number) => v >= min && v <= max;

// What the editor relies on in the store once a project is in it.
function expectValidProject(state: ProjectState) {
  expect(isText(state.lyricsInput)).toBe(true);
  for (const l of state.lines) {
    expect([isText(l.id), isText(l.text), isTime(l.startTime), isTime(l.endTime)]).toEqual([
      true,
      true,
      true,
      true,
    ]);
    expect([typeof l.isVerseStart, isOptionalText(l.translation)]).toEqual(["boolean", true]);
    expect(l.syllables.length).toBeGreaterThan(0);
    for (const s of l.syllables) {
      expect([isText(s.id), isText(s.text), isOptionalText(s.ruby)]).toEqual([true, true, true]);
      expect([isTime(s.startTime), isTime(s.endTime)]).toEqual([true, true]);
    }
  }
  for (const key of ["title", "composer", "note"] as const) expect(isText(state.songMeta[key])).toBe(true);
  const style = state.styleConfig as unknown as Record<string, unknown>;
  for (const [key, own] of Object.entries(defaultStyleConfig)) {
    if (own === null) expect(style[key] === null || isText(style[key])).toBe(true);
    else expect(typeof style[key]).toBe(typeof own);
    const range = styleNumberRanges[key as keyof typeof styleNumberRanges];
    if (range) expect([key, within(style[key] as number, range.min, range.max)]).toEqual([key, true]);
  }
  // A background that cannot be shown has fallen back to a colour.
  if (style.bgType === "image") expect(style.bgImage).not.toBeNull();
  if (style.bgType === "video") expect(style.bgVideo).not.toBeNull();
  for (const t of state.tracks) {
    expect(["audio", "video"]).toContain(t.type);
    expect([
      within(t.offset, 0, MAX_PROJECT_SECONDS),
      within(t.duration, 0, MAX_PROJECT_SECONDS),
      within(t.originalOffset, -MAX_PROJECT_SECONDS, MAX_PROJECT_SECONDS),
    ]).toEqual([true, true, true]);
  }
}

// Files that once loaded into a project the editor cannot hold; they now fail with "invalid-structure".
const syllableAt = (startTime: number, endTime: number) => ({ id: "s", text: "la", startTime, endTime });
const lineAt = (startTime: number, endTime: number) => ({
  id: "a",
  text: "la",
  syllables: [syllableAt(startTime, endTime)],
  startTime,
  endTime,
  isVerseStart: true,
});
const songAt = (offset: number, duration: number) => ({
  name: "song.mp3",
  type: "audio",
  offset,
  duration,
  originalOffset: 0,
  volume: 1,
});
// Files that once loaded into a project the editor cannot hold, or that broke its drawing, and what the load
// does with each now: refuses it, or loads it with its style numbers brought into range.
const found: [Record<string, unknown>, "refused" | "loaded"][] = [
  [
    { lines: [{ id: "a", text: "", syllables: [], startTime: null, endTime: null, isVerseStart: true }] },
    "refused",
  ],
  [{ lines: [lineAt(1, 1e12)] }, "refused"],
  [{ lines: [lineAt(0, 1e7)] }, "refused"],
  [{ lines: [lineAt(-5, 1)] }, "refused"],
  [{ lines: [], media: { tracks: [songAt(1e12, 10)] } }, "refused"],
  [{ lines: [], media: { tracks: [songAt(0, 1e7)] } }, "refused"],
  [
    { lines: [lineAt(1, 2)], styleConfig: { countdownDuration: 1e9, countdownStyle: "dots", fontSize: 1e6 } },
    "loaded",
  ],
];

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:url");
  URL.revokeObjectURL = vi.fn();
});

// jsdom has no canvas; the preview measures its rows on the stand-in.
installFakeCanvas();

function expectEditorDrawn(editor: ReturnType<typeof render>) {
  const panes = [...editor.container.querySelectorAll("[data-pane]")].map((p) => p.getAttribute("data-pane"));
  expect(panes).toEqual(["lyrics", "preview", "style", "timeline"]);
  const failed = [...editor.container.querySelectorAll("[data-pane-error]")].map((n) =>
    n.getAttribute("data-pane-error"),
  );
  expect(failed).toEqual([]);
}

describe("loading any project object", () => {
  test.prop([projectObject], { examples: found.map(([file]) => [file]) })(
    "loads a valid project or fails with a text and changes nothing",
    async (file) => {
      store.setState(store.getInitialState(), true);
      store.getState().setLyricsInput("before\n\nthe load");
      store.getState().updateSongMeta({ title: "Kept" });
      const before = store.getState();
      let failure: unknown = null;
      await loadProject(JSON.stringify(file)).catch((error: unknown) => {
        failure = error;
      });
      if (failure !== null) {
        expect(failure).toBeInstanceOf(Error);
        expect((failure as Error).message).not.toBe("");
        expect(store.getState()).toBe(before);
      } else {
        expectValidProject(store.getState());
      }
    },
  );
});

describe("the editor after a file that once broke it", () => {
  test.each(found)("draws every pane: %j is %s", async (file, outcome) => {
    store.setState(store.getInitialState(), true);
    store.getState().setLyricsInput("before\n\nthe load");
    const editor = render(
      createElement(LanguageProvider, null, createElement(AccountProviders, null, createElement(EditorPage))),
    );
    let failure: unknown = null;
    await act(() =>
      loadProject(JSON.stringify(file)).then(
        () => {},
        (error: unknown) => {
          failure = error;
        },
      ),
    );
    if (outcome === "refused") {
      expect((failure as Error | null)?.message).toBe(INVALID_STRUCTURE);
      expect(store.getState().lyricsInput).toBe("before\n\nthe load");
    } else {
      expect(failure).toBeNull();
      expect(store.getState().lines.map((l) => l.id)).toEqual(["a"]);
    }
    expectEditorDrawn(editor);
  });
});
