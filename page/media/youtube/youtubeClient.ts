// The page's side of the YouTube commands: import with progress events, the file taken (given by the shell from its
// path, else read from the shell's copy, else pulled in pieces), the subtitle tracks of a video, and the
// downloader's version and self-update.
import { type HostEvent, invokeCommand, listenEvent, type UnlistenFn } from "../../frame/bridge";
import {
  copyDownload,
  givenDownload,
  noteDownloadedFile,
  readShellCopy,
  releaseShellCopy,
} from "../playbackAddress";

/** The payload of "youtube://done". */
export interface ImportDone {
  path: string;
  title: string;
  size: number;
  /** The download's modification time, milliseconds since 1970. */
  modified?: number;
}

/** The answer of the downloader's self-update. */
export interface SelfUpdateResult {
  updated: boolean;
  version: string;
}

export interface YoutubeSubtitleTrack {
  lang: string;
  name: string;
  /** True for an automatic-captions track. */
  auto: boolean;
}

export class YoutubeCancelledError extends Error {
  constructor() {
    super("YouTube import cancelled");
    this.name = "YoutubeCancelledError";
  }
}

/** The size of one piece pulled from the host. */
export const IMPORT_PIECE_BYTES = 8 * 1024 * 1024;

const YOUTUBE_URL = /^https:\/\/(?:(?:(?:www|m|music)\.)?youtube\.com|youtu\.be)\/\S+$/;

/** An address of a YouTube video page or short link, with a path and no white space. */
export function isYoutubeUrl(text: string): boolean {
  return YOUTUBE_URL.test(text);
}

/** A video title made fit for a file name. */
export function sanitizeImportName(title: string): string {
  const name = title.replace(/[\\/:*?"<>|]/g, "_").trim();
  return name === "" ? "youtube-import" : name;
}

function asBytes(answer: unknown): Uint8Array {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error("youtube_read_chunk answered no bytes");
}

/** Whether the user has cancelled the import; asked between the steps the host cannot cancel. */
export type CancelCheck = () => boolean;

function stopWhenCancelled(isCancelled: CancelCheck | undefined): void {
  if (isCancelled?.()) throw new YoutubeCancelledError();
}

// The shell copies the download and serves the copy on loopback, and the track plays that copy. The shell gives
// the page the download's file from its path; where it cannot, a worker reads the copy in: a command's answer
// passes through the window's own thread, which an 8 MiB piece held for a quarter of a second while the keys typed
// meanwhile waited. Null when the shell made no copy, or the reading failed: the page then pulls the file in
// pieces.
async function fetchShellCopy(
  done: ImportDone,
  name: string,
  type: string,
  isCancelled?: CancelCheck,
): Promise<File | null> {
  if (done.modified === undefined) return null;
  const modified = done.modified;
  const address = await copyDownload({ path: done.path, name, size: done.size, modified, type });
  if (address === null) return null;
  try {
    stopWhenCancelled(isCancelled);
    const options = { type, lastModified: modified };
    const file =
      (await givenDownload(done.path, name, options, address)) ??
      (await readShellCopy(address, name, options));
    stopWhenCancelled(isCancelled);
    noteDownloadedFile(file, done.path);
    return file;
  } catch (error) {
    releaseShellCopy(address);
    if (error instanceof YoutubeCancelledError) throw error;
    console.warn(`the download's copy could not be read, so it is pulled in pieces: ${String(error)}`);
    return null;
  }
}

/**
 * Takes the finished download and names it after the video's title: given by the shell from its path, or read in
 * from the shell's copy of it, else pulled from the host in pieces. A cancel meanwhile rejects with
 * `YoutubeCancelledError`.
 */
export async function readImportedFile(
  done: ImportDone,
  audioOnly: boolean,
  isCancelled?: CancelCheck,
): Promise<File> {
  const name = `${sanitizeImportName(done.title)}.${audioOnly ? "m4a" : "mp4"}`;
  const type = audioOnly ? "audio/mp4" : "video/mp4";
  const copied = await fetchShellCopy(done, name, type, isCancelled);
  if (copied !== null) return copied;
  const pieces: Uint8Array<ArrayBuffer>[] = [];
  for (let offset = 0; offset < done.size; offset += IMPORT_PIECE_BYTES) {
    stopWhenCancelled(isCancelled);
    const answer = await invokeCommand("youtube_read_chunk", {
      path: done.path,
      offset,
      len: IMPORT_PIECE_BYTES,
    });
    const piece = asBytes(answer);
    if (piece.byteLength === 0) break;
    pieces.push(new Uint8Array(piece));
  }
  stopWhenCancelled(isCancelled);
  const file = new File(pieces, name, {
    type,
    ...(done.modified === undefined ? {} : { lastModified: done.modified }),
  });
  noteDownloadedFile(file, done.path);
  return file;
}

/**
 * Downloads one video (or its audio) through the host. The four event subscriptions are made before the
 * start and released in every outcome. A cancel rejects with `YoutubeCancelledError`, also one the host no
 * longer sees because its download has finished (`isCancelled` is asked while the file is read in); a
 * refusal of the start is thrown as the host's text.
 */
export async function importFromYoutube(
  url: string,
  audioOnly: boolean,
  onProgress: (percent: number) => void,
  isCancelled?: CancelCheck,
): Promise<File> {
  let settle!: { resolve: (done: ImportDone) => void; reject: (error: unknown) => void };
  const outcome = new Promise<ImportDone>((resolve, reject) => {
    settle = { resolve, reject };
  });
  // An outcome nobody awaits yet (the start may still fail) must not be reported as unhandled.
  outcome.catch(() => {});
  const subscriptions: Promise<UnlistenFn>[] = [
    listenEvent<number>("youtube://progress", (e: HostEvent<number>) => onProgress(Number(e.payload))),
    listenEvent<ImportDone>("youtube://done", (e) => settle.resolve(e.payload)),
    listenEvent("youtube://cancelled", () => settle.reject(new YoutubeCancelledError())),
    listenEvent<string>("youtube://error", (e) => settle.reject(new Error(String(e.payload)))),
  ];
  const made = await Promise.allSettled(subscriptions);
  const unlisteners = made.flatMap((r) => (r.status === "fulfilled" ? [r.value] : []));
  try {
    const failed = made.find((r) => r.status === "rejected");
    if (failed) throw (failed as PromiseRejectedResult).reason;
    await invokeCommand("youtube_import_start", { url, audioOnly });
    const done = await outcome;
    onProgress(100);
    return await readImportedFile(done, audioOnly, isCancelled);
  } finally {
    await Promise.all(unlisteners.map((unlisten) => unlisten().catch(() => {})));
  }
}

export function cancelYoutubeImport(): Promise<void> {
  return invokeCommand<void>("youtube_import_cancel");
}

/** The result of the downloader's self-update, or null when it failed. */
export async function selfUpdateYtdlp(): Promise<SelfUpdateResult | null> {
  try {
    return await invokeCommand<SelfUpdateResult>("youtube_self_update");
  } catch {
    return null;
  }
}

/** The installed downloader's version, or null when it could not be asked. */
export async function getYtdlpVersion(): Promise<string | null> {
  try {
    return await invokeCommand<string>("youtube_get_version");
  } catch {
    return null;
  }
}

/** The parsed value when it is an object (arrays included); anything else, or bad JSON, gives {}. */
export function parseJsonObject(text: string): object {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null ? value : {};
  } catch {
    return {};
  }
}

interface FormatRecord {
  name?: unknown;
  url?: unknown;
}

function formatsOf(table: object, lang: string): FormatRecord[] {
  const formats = (table as Record<string, unknown>)[lang];
  return Array.isArray(formats) ? formats.filter((f) => typeof f === "object" && f !== null) : [];
}

function trackName(formats: FormatRecord[], lang: string): string {
  const name = formats[0]?.name;
  return typeof name === "string" ? name : lang;
}

/**
 * The subtitle tracks of a video: every uploaded track, then every automatic track in the video's own
 * language (not only machine translations) whose language is not listed yet.
 */
export function subtitleTracksFromListing(text: string): YoutubeSubtitleTrack[] {
  const split = text.indexOf("|||");
  const uploaded = parseJsonObject(split < 0 ? text : text.slice(0, split));
  const automatic = parseJsonObject(split < 0 ? "{}" : text.slice(split + 3));
  const tracks: YoutubeSubtitleTrack[] = Object.keys(uploaded).map((lang) => ({
    lang,
    name: trackName(formatsOf(uploaded, lang), lang),
    auto: false,
  }));
  for (const lang of Object.keys(automatic)) {
    const formats = formatsOf(automatic, lang);
    const original = formats.some((f) => typeof f.url === "string" && !f.url.includes("tlang="));
    if (original && !tracks.some((t) => t.lang === lang))
      tracks.push({ lang, name: trackName(formats, lang), auto: true });
  }
  return tracks;
}

export async function listYoutubeSubtitles(url: string): Promise<YoutubeSubtitleTrack[]> {
  return subtitleTracksFromListing(await invokeCommand<string>("youtube_list_subtitles", { url }));
}

/** The WebVTT text of one subtitle track. */
export function fetchYoutubeSubtitle(url: string, lang: string, auto: boolean): Promise<string> {
  return invokeCommand<string>("youtube_fetch_subtitle", { url, lang, auto });
}
