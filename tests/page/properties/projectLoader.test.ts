// Property of the project loader over any JSON object shaped like a project file (right and wrong field
// types mixed, keys dropped, extra keys): it either loads into a project the editor can hold, or fails with
// an error text and leaves the store exactly as it was.
import { fc, test } from "@fast-check/vitest";
import { beforeEach, describe, expect, vi } from "vitest";
import { loadProject } from "../../../page/editor/project/projectFile";
import { type ProjectState, useProjectStore } from "../../../page/frame/store/projectStore";
import { defaultStyleConfig } from "../../../page/render/styleConfig";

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
const number = fc.double({ noNaN: true, noDefaultInfinity: true });
const time = fc.oneof(fc.constant(null), number);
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
const isTime = (v: unknown) => v === null || (typeof v === "number" && Number.isFinite(v));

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
  }
  // A background that cannot be shown has fallen back to a colour.
  if (style.bgType === "image") expect(style.bgImage).not.toBeNull();
  if (style.bgType === "video") expect(style.bgVideo).not.toBeNull();
  for (const t of state.tracks) expect(["audio", "video"]).toContain(t.type);
}

// Files that once loaded into a project the editor cannot hold; they now fail with "invalid-structure".
const found: [Record<string, unknown>][] = [
  [{ lines: [{ id: "a", text: "", syllables: [], startTime: null, endTime: null, isVerseStart: true }] }],
];

beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:url");
  URL.revokeObjectURL = vi.fn();
});

describe("loading any project object", () => {
  test.prop([projectObject], { examples: found })(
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
