// The project file: one compact JSON text with the lyric text, the lines, the song metadata, the style and
// the arrangement of the media tracks. Media and user background images are not inside; they are found
// again by file name in the page's media cache.
import { emitSignal } from "../../frame/bridge";
import { useProjectStore } from "../../frame/store/projectStore";
import { getCachedMediaFile } from "../../media/mediaCache";
import type { MediaTrack } from "../../media/types";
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

const isTime = (value: unknown): value is number | null =>
  value === null || (typeof value === "number" && Number.isFinite(value));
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

/** A track entry of the file, or null when it is not one. */
export function checkedTrack(value: unknown): SavedTrack | null {
  if (!isRecord(value)) return null;
  const { name, type, offset, duration, originalOffset, volume } = value;
  if (typeof name !== "string" || name === "" || (type !== "video" && type !== "audio")) return null;
  const numbers = [offset, duration, originalOffset, volume];
  if (!numbers.every((n) => typeof n === "number" && Number.isFinite(n))) return null;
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

/** The style fields of the file that have the right types; the others keep their current values. */
export function checkedStyle(value: unknown): StylePatch {
  const patch: StylePatch = {};
  if (!isRecord(value)) return patch;
  for (const [key, field] of Object.entries(value)) if (fitsStyleField(key, field)) patch[key] = field;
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
 * error and a file whose `lines` are not all line records throws "invalid-structure", both with nothing
 * changed. Resolves with the file names the media cache did not have.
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
