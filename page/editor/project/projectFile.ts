// The project file: one compact JSON text with the lyric text, the lines, the song metadata, the style and
// the arrangement of the media tracks. Media and user background images are not inside; they are found
// again by file name in the page's media cache.
import { emitSignal } from "../../frame/bridge";
import { useProjectStore } from "../../frame/store/projectStore";
import { getCachedMediaFile } from "../../media/mediaCache";
import type { MediaTrack } from "../../media/types";
import { scrubRanges } from "../../render/style/styleValues";
import {
  defaultStyleConfig,
  type StyleConfig,
  type StylePatch,
  sampleBackgrounds,
} from "../../render/styleConfig";
import { lyricsTextFromLines } from "../lyrics/grammar";
import type { LyricsLine, SongMeta, Syllable } from "../lyrics/types";

export const PROJECT_FILE_VERSION = "1.3";
/** The error of a file that is JSON but not a project. */
export const INVALID_STRUCTURE = "invalid-structure";
const SAMPLE_PREFIX = "sample:";

export interface SavedTrack {
  name: string;
  type: MediaTrack["type"];
  offset: number;
  duration: number;
  originalOffset: number;
  volume: number;
}

export interface LoadResult {
  missingMedia: string[];
}

type JsonRecord = Record<string, unknown>;

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// ---- saving

function savedSyllable(s: Syllable): Syllable {
  return { id: s.id, text: s.text, ruby: s.ruby, startTime: s.startTime, endTime: s.endTime };
}

function savedLine(line: LyricsLine): LyricsLine {
  return {
    id: line.id,
    text: line.text,
    syllables: line.syllables.map(savedSyllable),
    startTime: line.startTime,
    endTime: line.endTime,
    isVerseStart: line.isVerseStart,
    translation: line.translation,
  };
}

/** The project file's text for the current store. */
export function serializeProject(): string {
  const { lyricsInput, lines, songMeta, styleConfig, tracks } = useProjectStore.getState();
  const bgImageName = styleConfig.bgImageName ?? null;
  const videoTrack = tracks.find((track) => track.type === "video");
  const style: JsonRecord = {};
  for (const key of Object.keys(defaultStyleConfig) as (keyof StyleConfig)[]) style[key] = styleConfig[key];
  style.bgImage = bgImageName;
  style.bgVideo = videoTrack ? videoTrack.name : null;
  return JSON.stringify({
    version: PROJECT_FILE_VERSION,
    lyricsInput: lyricsInput === "" ? lyricsTextFromLines(lines) : lyricsInput,
    lines: lines.map(savedLine),
    songMeta: { title: songMeta.title, composer: songMeta.composer, note: songMeta.note },
    styleConfig: style,
    media: {
      tracks: tracks.map(({ name, type, offset, duration, originalOffset, volume }) => ({
        name,
        type,
        offset,
        duration,
        originalOffset,
        volume,
      })),
      bgImageName,
    },
  });
}

// ---- checking a file

/**
 * The longest time a project can hold, in seconds: more than any song. Larger times (and the readers'
 * Infinity for "1e999") would have the timeline and the renderer build or walk that many elements.
 */
export const MAX_PROJECT_SECONDS = 24 * 60 * 60;

const isSeconds = (value: unknown, lowest: number): value is number =>
  typeof value === "number" && value >= lowest && value <= MAX_PROJECT_SECONDS;
const isTime = (value: unknown): value is number | null => value === null || isSeconds(value, 0);
const isOptionalText = (value: unknown) => value === undefined || typeof value === "string";

function checkedSyllable(value: unknown): Syllable | null {
  if (!isRecord(value)) return null;
  const { id, text, ruby, startTime, endTime } = value;
  if (typeof id !== "string" || typeof text !== "string" || !isOptionalText(ruby)) return null;
  if (!isTime(startTime) || !isTime(endTime)) return null;
  const syllable: Syllable = { id, text, startTime, endTime };
  if (typeof ruby === "string") syllable.ruby = ruby;
  return syllable;
}

/** A line record of the file rebuilt with its own fields, or null when it is not one. */
export function checkedLine(value: unknown): LyricsLine | null {
  if (!isRecord(value)) return null;
  const { id, text, syllables, startTime, endTime, isVerseStart, translation } = value;
  if (typeof id !== "string" || typeof text !== "string" || !Array.isArray(syllables)) return null;
  // A line without syllables could not be synced or drawn: the editor never makes one.
  if (syllables.length === 0) return null;
  if (!isTime(startTime) || !isTime(endTime) || typeof isVerseStart !== "boolean") return null;
  if (!isOptionalText(translation)) return null;
  const checked = syllables.map(checkedSyllable);
  if (checked.some((s) => s === null)) return null;
  const line: LyricsLine = {
    id,
    text,
    syllables: checked as Syllable[],
    startTime,
    endTime,
    isVerseStart,
  };
  if (typeof translation === "string") line.translation = translation;
  return line;
}

// The placement of a track: where it begins and how long it plays, and where its file begins on the
// timeline, which a trimmed start puts before 0.
const placementChecks = [
  ["offset", (n: unknown) => isSeconds(n, 0)],
  ["duration", (n: unknown) => isSeconds(n, 0)],
  ["originalOffset", (n: unknown) => isSeconds(n, -MAX_PROJECT_SECONDS)],
] as const;

/** Whether a track entry holds a time that is a number but one no song can have. */
export function hasTrackTimeOutOfRange(value: unknown): boolean {
  if (!isRecord(value)) return false;
  return placementChecks.some(([key, fits]) => typeof value[key] === "number" && !fits(value[key]));
}

/** A track entry of the file, or null when it is not one. */
export function checkedTrack(value: unknown): SavedTrack | null {
  if (!isRecord(value)) return null;
  const { name, type, offset, duration, originalOffset, volume } = value;
  if (typeof name !== "string" || name === "" || (type !== "video" && type !== "audio")) return null;
  if (!placementChecks.every(([key, fits]) => fits(value[key]))) return null;
  if (typeof volume !== "number" || !Number.isFinite(volume)) return null;
  return {
    name,
    type,
    offset: offset as number,
    duration: duration as number,
    originalOffset: originalOffset as number,
    volume: volume as number,
  };
}

// A field of the file's style is kept when it has the type of the record's own field; the legacy
// translation switch rides along for the migration.
function fitsStyleField(key: string, value: unknown): boolean {
  if (key === "showTranslation") return typeof value === "boolean";
  if (!Object.hasOwn(defaultStyleConfig, key)) return false;
  const own = defaultStyleConfig[key as keyof StyleConfig];
  if (own === null) return value === null || typeof value === "string";
  if (typeof own === "number") return typeof value === "number" && Number.isFinite(value);
  return typeof value === typeof own;
}

interface NumberRange {
  min: number;
  max: number;
  /** Stored as a whole number. */
  whole?: boolean;
}

const percent: NumberRange = { min: 0, max: 100, whole: true };
const outline: NumberRange = { min: 0, max: 12 };
const shadowBlur: NumberRange = { min: 0, max: 30 };
const shadowDirection: NumberRange = { min: -180, max: 180 };
const shadowOffset: NumberRange = { min: 0, max: 30 };

/**
 * The values the style panel's controls can give each number field. The countdown's field keeps typed
 * values above the 10 it offers; a minute is the most a file may ask for (the dots are drawn one by one).
 */
export const styleNumberRanges: Readonly<Partial<Record<keyof StyleConfig, NumberRange>>> = {
  fontSize: scrubRanges.fontSize,
  strokeWidth: outline,
  idleStrokeWidth: outline,
  sweepFeather: outline,
  positionX: scrubRanges.offset,
  positionY: scrubRanges.offset,
  row1OffsetX: scrubRanges.offset,
  row1OffsetY: scrubRanges.offset,
  row2OffsetX: scrubRanges.offset,
  row2OffsetY: scrubRanges.offset,
  rowSpacing: scrubRanges.rowSpacing,
  scrollVisibleLines: { ...scrubRanges.scrollVisibleLines, whole: true },
  translationScale: { min: 0.3, max: 1 },
  bgBrightness: { min: 20, max: 100 },
  shadowBlur,
  shadowDirection,
  shadowOffset,
  idleShadowBlur: shadowBlur,
  idleShadowDirection: shadowDirection,
  idleShadowOffset: shadowOffset,
  countdownDuration: { min: 0, max: 60, whole: true },
  exitFadePercent: percent,
  exitHandoverPercent: percent,
  customAspectW: scrubRanges.customAspect,
  customAspectH: scrubRanges.customAspect,
  introDuration: scrubRanges.introDuration,
  introTitleSize: scrubRanges.introTitleSize,
  introBgOpacity: { min: 0, max: 100 },
};

function withinRange(key: string, value: unknown): unknown {
  const range = Object.hasOwn(styleNumberRanges, key)
    ? styleNumberRanges[key as keyof StyleConfig]
    : undefined;
  if (!range || typeof value !== "number") return value;
  const clamped = Math.min(range.max, Math.max(range.min, value));
  return range.whole ? Math.round(clamped) : clamped;
}

/**
 * The style fields of the file that have the right types, numbers brought into the ranges of their
 * controls; the other fields keep their current values.
 */
export function checkedStyle(value: unknown): StylePatch {
  const patch: StylePatch = {};
  if (!isRecord(value)) return patch;
  for (const [key, field] of Object.entries(value))
    if (fitsStyleField(key, field)) patch[key] = withinRange(key, field);
  return patch;
}

function checkedSongMeta(value: unknown): Partial<SongMeta> {
  if (!isRecord(value)) return { title: "", composer: "", note: "" };
  const meta: Partial<SongMeta> = {};
  for (const key of ["title", "composer", "note"] as const) {
    const field = value[key];
    if (typeof field === "string") meta[key] = field;
  }
  return meta;
}

function invalidStructure(): Error {
  return new Error(INVALID_STRUCTURE);
}

// ---- loading

const nameOfEntry = (entry: unknown, index: number) =>
  isRecord(entry) && typeof entry.name === "string" && entry.name !== "" ? entry.name : `#${index + 1}`;

/**
 * Clears the tracks, then adds every saved track whose file the media cache still has, with its saved
 * placement. Entries that are not track records and files the cache lacks go to `missing`.
 */
export async function restoreProjectMedia(saved: readonly unknown[], missing: string[]): Promise<void> {
  const store = useProjectStore.getState;
  store().clearMedia();
  for (const [index, entry] of saved.entries()) {
    const track = checkedTrack(entry);
    if (!track) {
      missing.push(nameOfEntry(entry, index));
      continue;
    }
    const file = await getCachedMediaFile(track.name).catch(() => null);
    if (!file) {
      missing.push(track.name);
      continue;
    }
    await store().addTrack(file);
    const newest = store().tracks.at(-1);
    if (newest && newest.name === track.name) {
      const s = store();
      s.updateTrackOffset(newest.id, track.offset);
      s.updateTrackVolume(newest.id, track.volume);
      if (track.duration !== 0) s.updateTrackDuration(newest.id, track.duration);
      if (track.originalOffset !== 0) s.updateTrackOriginalOffset(newest.id, track.originalOffset);
    }
    emitSignal("mirolune:analyze-media", { file });
  }
}

/**
 * Applies a saved style: the background image is found again by its reference (a sample or a cached
 * file), the video background is the current video track, and a background that cannot be shown falls
 * back to a colour.
 */
export async function restoreProjectStyle(
  style: StylePatch,
  reference: string | null,
  missing: string[],
): Promise<void> {
  const copy: StylePatch = { ...style, bgImage: null, bgVideo: null };
  if (reference?.startsWith(SAMPLE_PREFIX)) {
    const sample = sampleBackgrounds.find((s) => s.id === reference.slice(SAMPLE_PREFIX.length));
    if (sample) {
      copy.bgImage = sample.url;
      copy.bgImageName = reference;
    }
  } else if (reference) {
    const file = await getCachedMediaFile(reference).catch(() => null);
    if (file) {
      copy.bgImage = URL.createObjectURL(file);
      copy.bgImageName = reference;
    } else {
      missing.push(reference);
    }
  }
  const { tracks, styleConfig, updateStyleConfig } = useProjectStore.getState();
  const bgType = copy.bgType ?? styleConfig.bgType;
  if (bgType === "video") {
    const video = tracks.find((track) => track.type === "video");
    if (video) copy.bgVideo = video.url;
    else copy.bgType = "color";
  } else if (bgType === "image" && copy.bgImage === null) {
    copy.bgType = "color";
  }
  updateStyleConfig(copy);
}

function referenceOf(media: JsonRecord | null, style: unknown): string | null {
  if (media && typeof media.bgImageName === "string" && media.bgImageName !== "") return media.bgImageName;
  if (isRecord(style) && typeof style.bgImageName === "string" && style.bgImageName !== "")
    return style.bgImageName;
  return null;
}

/**
 * Applies a project text to the store. The whole file is checked first: malformed JSON throws the reader's
 * error, and a file whose `lines` are not all line records or that holds a negative time or one beyond
 * `MAX_PROJECT_SECONDS` throws "invalid-structure", both with nothing changed. Resolves with the file
 * names the media cache did not have.
 */
export async function loadProject(text: string): Promise<LoadResult> {
  const file: unknown = JSON.parse(text);
  if (!isRecord(file) || !Array.isArray(file.lines)) throw invalidStructure();
  const lines = file.lines.map(checkedLine);
  if (lines.some((line) => line === null)) throw invalidStructure();
  const checkedLines = lines as LyricsLine[];
  const lyricsInput =
    typeof file.lyricsInput === "string" ? file.lyricsInput : lyricsTextFromLines(checkedLines);
  const media = "media" in file && isRecord(file.media) ? file.media : null;
  if (media && Array.isArray(media.tracks) && media.tracks.some(hasTrackTimeOutOfRange))
    throw invalidStructure();
  const hasStyle = "styleConfig" in file && file.styleConfig !== undefined;

  const missing: string[] = [];
  if (media) await restoreProjectMedia(Array.isArray(media.tracks) ? media.tracks : [], missing);
  if (hasStyle)
    await restoreProjectStyle(checkedStyle(file.styleConfig), referenceOf(media, file.styleConfig), missing);
  // The text, the lines and the signal go together, after the waits of the media cache: the lyrics
  // panel never sees the new text without the signal (it would take its own text back meanwhile).
  const store = useProjectStore;
  store.setState({ lyricsInput, currentLineIndex: 0, currentSyllableIndex: 0 });
  store.getState().setLines(checkedLines);
  store.getState().updateSongMeta(checkedSongMeta(file.songMeta));
  emitSignal("mirolune:project-loaded");
  return { missingMedia: missing };
}

/** Starts over: no media, no lyrics, no history, the default style; the song metadata stays. */
export function startNewProject(): void {
  const s = useProjectStore.getState();
  s.setIsPlaying(false);
  s.setCurrentTime(0);
  s.clearMedia();
  s.setLyricsInput("");
  s.resetStyleConfig();
  emitSignal("mirolune:project-loaded");
}
