// The address a track's media elements play. A track keeps the object URL of its file (the project, the
// history and the export read the file through it), but the desktop window's engine streams wrong bytes to its
// decoder from an object URL once a file is more than a few MB: there the shell keeps a copy of the file and
// serves it on loopback, and the elements play that. In the website the object URL is the address.
// A file the user chose in the window's own dialog, or dropped on the window, the shell copies itself, from its path
// (the page's thread then carries none of its bytes); the downloader's file it copies before the page takes the
// file (given from its path, see givenFiles.ts, else read in from that copy, as a dropped file is where none was
// given); any other file (one restored from the project's media cache) the page hands over.
import { invokeCommand, isDesktop } from "../frame/bridge";
import { readBlobInWorker } from "./blobReader";
import { askForGivenFiles } from "./givenFiles";
import { dropEarlyDecoding } from "./shellSound";

// Each chunk is one request to the shell, and the window's own thread takes each request's bytes in whole: while
// it does, the keys the user types wait. An 8 MiB chunk held it 50-250 ms, and a click then overtook the keys
// still waiting; a 1 MiB chunk holds it well under a millisecond, and the whole hand-over is no slower.
export const HAND_OVER_CHUNK_BYTES = 1024 * 1024;

// Object URL -> the shell's address of the file's copy.
const addresses = new Map<string, string>();

// File -> the address of its copy once handed over (null when it could not be): what the sound decoding reads.
const copies = new WeakMap<File, Promise<string | null>>();

// File -> the path of the download it holds, in the shell's import folder.
const downloads = new WeakMap<File, string>();

// File -> the address of a copy the shell made before the file was read in (the downloader's file): its first
// hand-over takes that copy.
const madeCopies = new WeakMap<File, string>();

// One hand-over at a time: the shell writes one copy at a time.
let handOvers: Promise<unknown> = Promise.resolve();

/** Notes that `file` holds the downloader's file at `path`: the shell copies that itself. */
export function noteDownloadedFile(file: File, path: string): void {
  downloads.set(file, path);
}

/** What the page knows of the downloader's finished file. */
export interface Download {
  path: string;
  name: string;
  size: number;
  /** Its modification time, milliseconds since 1970. */
  modified: number;
  type: string;
}

/**
 * Has the shell copy the downloader's file at `download.path` and answers the copy's address, which serves its
 * bytes on loopback; null when the shell made no copy (the file changed, or the website).
 */
export async function copyDownload(download: Download): Promise<string | null> {
  const { path, name, size, modified, type } = download;
  return shellCopy(
    { name, size, lastModified: modified, type },
    path,
    `the shell could not copy the download ${name}`,
  );
}

/**
 * Has the shell copy a file the user chose in the window's dialog or dropped on it that `file` describes, and
 * answers the copy's address; null when the shell made none.
 */
export function copyChosenFile(
  file: Pick<File, "name" | "size" | "lastModified" | "type">,
): Promise<string | null> {
  return shellCopy(file, undefined, `the shell could not copy ${file.name}`);
}

// Asks the shell for its own copy of a file whose path it knows (the window's dialog, or the downloader's file
// at `download`); null when it made none, and on a failure, which is warned as `failed`.
async function shellCopy(
  file: Pick<File, "name" | "size" | "lastModified" | "type">,
  download: string | undefined,
  failed: string,
): Promise<string | null> {
  const { name, size, lastModified, type } = file;
  try {
    return await invokeCommand<string | null>("plugin:media|adopt", {
      name,
      size,
      lastModified,
      type,
      ...(download === undefined ? {} : { download }),
    });
  } catch (error) {
    console.warn(`${failed}: ${String(error)}`);
    return null;
  }
}

/** Notes that the shell's copy at `address` holds `file`: the file's first hand-over takes it. */
function noteShellCopy(file: File, address: string): void {
  madeCopies.set(file, address);
}

/**
 * Reads the shell's copy at `address` into memory on a worker as the file `name`, whose first hand-over then takes
 * that copy. Rejects when the copy cannot be read; the copy is the caller's to release then.
 */
export async function readShellCopy(address: string, name: string, options: FilePropertyBag): Promise<File> {
  const read = await readBlobInWorker(address);
  if ("error" in read) throw new Error(read.error);
  const file = new File([read.blob], name, options);
  noteShellCopy(file, address);
  return file;
}

/**
 * The downloader's file at `path` as the shell gives it to the page, read from its path (see givenFiles.ts), named
 * `name`; its first hand-over then takes the shell's copy at `address`. Null when the shell gave none.
 */
export async function givenDownload(
  path: string,
  name: string,
  options: FilePropertyBag,
  address: string,
): Promise<File | null> {
  let given: File | undefined;
  try {
    [, [given]] = await askForGivenFiles("plugin:media|give", { download: path });
  } catch (error) {
    console.warn(`the shell could not give the download ${name}, so its copy is read in: ${String(error)}`);
  }
  if (given === undefined) return null;
  // Under the name the page gives a download; the new file refers to the given one's bytes, copying none.
  const file = new File([given], name, options);
  noteShellCopy(file, address);
  return file;
}

/** Lets the shell delete its copy at `address`. */
export function releaseShellCopy(address: string): void {
  invokeCommand("plugin:media|release", { url: address }).catch((error) =>
    console.error(`failed to release ${address}: ${String(error)}`),
  );
}

/**
 * Lets the shell delete the copy it made of `file` before the file was read in, when no hand-over took it (the
 * import was cancelled at the last moment, or the track could not be added).
 */
export function releaseUntakenCopy(file: File): void {
  const address = madeCopies.get(file);
  if (address === undefined) return;
  madeCopies.delete(file);
  releaseShellCopy(address);
}

// The shell's own copy of `file` when it knows the file's path; null when the page must send it.
const adopted = (file: File): Promise<string | null> =>
  shellCopy(file, downloads.get(file), `the shell could not copy ${file.name} itself, so it is handed over`);

// The chunk of `file` at `offset`. A failure is met where the chunk is awaited; one read ahead of a write that
// failed first is never awaited, and must not be reported as unhandled.
function readChunk(file: File, offset: number): Promise<ArrayBuffer> {
  const read = file.slice(offset, offset + HAND_OVER_CHUNK_BYTES).arrayBuffer();
  read.catch(() => {});
  return read;
}

async function handOver(file: File): Promise<string> {
  const made = madeCopies.get(file);
  if (made !== undefined) {
    madeCopies.delete(file);
    return made;
  }
  const address = await adopted(file);
  if (address !== null) return address;
  await invokeCommand("plugin:media|open", { type: file.type });
  try {
    // Each chunk is read while the shell writes the one before: reading takes about as long as writing.
    let reading: Promise<ArrayBuffer> | null = null;
    for (let offset = 0; offset < file.size; offset += HAND_OVER_CHUNK_BYTES) {
      const chunk = await (reading ?? readChunk(file, offset));
      const next = offset + HAND_OVER_CHUNK_BYTES;
      reading = next < file.size ? readChunk(file, next) : null;
      await invokeCommand("plugin:media|write", new Uint8Array(chunk));
    }
    return await invokeCommand<string>("plugin:media|close");
  } catch (error) {
    // The shell deletes the partial copy now, not at the next hand-over.
    await invokeCommand("plugin:media|abandon").catch(() => {});
    throw error;
  }
}

/**
 * Makes the address the media elements of `file`'s track play, `objectUrl` being the track's URL. Rejects with
 * the reason when the desktop shell could not take the file (a full disk, a refusal); the object URL is then
 * still the address.
 */
export function preparePlaybackAddress(file: File, objectUrl: string): Promise<string> {
  if (!isDesktop()) return Promise.resolve(objectUrl);
  const done = handOvers.then(() => handOver(file));
  handOvers = done.catch(() => {});
  copies.set(
    file,
    done.catch(() => null),
  );
  return done.then(
    (address) => {
      addresses.set(objectUrl, address);
      return address;
    },
    (error: unknown) => {
      throw new Error(`the file could not be handed to the player (${String(error)})`);
    },
  );
}

/** The address the media elements of the track whose URL is `objectUrl` play. */
export function playbackAddress(objectUrl: string): string {
  return addresses.get(objectUrl) ?? objectUrl;
}

/** The address of the shell's copy of the track whose URL is `objectUrl`; null in the website or without one. */
export function shellCopyAddress(objectUrl: string): string | null {
  return addresses.get(objectUrl) ?? null;
}

/**
 * The address of the shell's copy of `file` once its hand-over has finished; null in the website, for a file
 * never handed over, or when the hand-over failed.
 */
export function shellCopyOf(file: File): Promise<string | null> {
  return copies.get(file) ?? Promise.resolve(null);
}

/** Revokes a track's object URL and lets the shell delete the copy its elements played. */
export function revokeTrackUrl(objectUrl: string): void {
  URL.revokeObjectURL(objectUrl);
  const address = addresses.get(objectUrl);
  if (address === undefined) return;
  addresses.delete(objectUrl);
  dropEarlyDecoding(address);
  releaseShellCopy(address);
}
