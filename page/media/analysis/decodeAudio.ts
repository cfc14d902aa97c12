// Reading a media file into memory, decoding its audio, and the round trip to the peak worker.
import type { PeakRequest } from "./computePeaks";
import type { FileSoundAnswer, FileSoundRequest } from "./fileSound";

export const DECODE_FAILED = "Could not decode the audio file. Please try another format.";

/** The file's bytes; `onProgress` gets 0..30 while reading when the size is known. */
export function readFileBytes(file: Blob, onProgress: (percent: number) => void): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) onProgress(Math.round((e.loaded / e.total) * 30));
    };
    reader.onload = () => {
      if (reader.result instanceof ArrayBuffer) resolve(reader.result);
      else reject(new Error("Failed to read file as ArrayBuffer"));
    };
    reader.onerror = () => reject(new Error("File reader error"));
    reader.readAsArrayBuffer(file);
  });
}

/**
 * Decodes with the promise form of the call, then with the callback form that older engines offer. The first
 * call detaches the bytes it is given, so the fallback decodes the bytes `again` reads anew (no copy of a whole
 * file is taken on the page's thread in case it is needed).
 */
export async function decodeAudioBytes(
  context: Pick<BaseAudioContext, "decodeAudioData">,
  bytes: ArrayBuffer,
  again: () => Promise<ArrayBuffer>,
): Promise<AudioBuffer> {
  try {
    return await context.decodeAudioData(bytes);
  } catch {
    const spare = await again();
    return await new Promise<AudioBuffer>((resolve, reject) => {
      const pending = context.decodeAudioData(spare, resolve, (error) =>
        reject(error ?? new Error(DECODE_FAILED)),
      );
      // engines with the promise form also reject it; the callback above already reports the failure
      (pending as Promise<AudioBuffer> | undefined)?.catch?.(() => {});
    });
  }
}

/** Settles in a later task, once the engine has had its turn (a frame drawn, input handled). */
export const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// Samples copied in one go: a few milliseconds of the page's thread.
const SAMPLES_PER_SLICE = 1 << 19;

/** A fresh copy of one channel of `audio`, taken a slice at a time so that the page keeps drawing. */
export async function copyChannelInSlices(
  audio: Pick<AudioBuffer, "getChannelData">,
  channel: number,
): Promise<Float32Array> {
  const source = audio.getChannelData(channel);
  const copy = new Float32Array(source.length);
  for (let at = 0; at < source.length; at += SAMPLES_PER_SLICE) {
    if (at > 0) await nextTask();
    copy.set(source.subarray(at, at + SAMPLES_PER_SLICE), at);
  }
  return copy;
}

export function startPeakWorker(): Worker {
  return new Worker(new URL("./peakWorker.ts", import.meta.url), { type: "module" });
}

/** Thrown into an analysis whose worker was ended from outside. */
export class PeakWorkerEnded extends Error {
  constructor() {
    super("peak worker ended");
  }
}

type WorkerTracker = (end: (() => void) | null) => void;

/**
 * Sends `request` to a fresh worker and answers its answer; rejects with an error answer's message. The worker
 * is ended in every outcome; `track` receives a function that ends it early (the analysis then rejects with
 * `PeakWorkerEnded`).
 */
function askPeakWorker<Answer extends object>(
  request: PeakRequest | FileSoundRequest,
  transfer: ArrayBuffer[],
  worker: Worker,
  track: WorkerTracker,
): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const finish = (settle: () => void) => {
      worker.terminate();
      track(null);
      settle();
    };
    track(() => finish(() => reject(new PeakWorkerEnded())));
    worker.onmessage = (event: MessageEvent<Answer | { error: string } | null>) => {
      const answer = event.data;
      if (answer && "error" in answer) return finish(() => reject(new Error(answer.error)));
      if (!answer) return finish(() => reject(new Error("Failed to extract peaks.")));
      finish(() => resolve(answer));
    };
    worker.onerror = (event) => finish(() => reject(event));
    worker.postMessage(request, transfer);
  });
}

/** The peak lists of a worker's answer by bucket count. */
function listsOf(answer: object, counts: readonly number[]): Record<number, number[]> {
  if (!("peaksMap" in answer)) throw new Error("Failed to extract peaks.");
  const peaksMap = answer.peaksMap as Record<number, ArrayBuffer>;
  const lists: Record<number, number[]> = {};
  for (const n of counts) lists[n] = Array.from(new Float32Array(peaksMap[n]));
  return lists;
}

/** Sends one channel to a fresh worker and answers the peak lists by bucket count (see `askPeakWorker`). */
export async function computePeaksInWorker(
  samples: Float32Array,
  counts: readonly number[],
  worker: Worker,
  track: WorkerTracker = () => {},
): Promise<Record<number, number[]>> {
  const buffer = samples.buffer as ArrayBuffer;
  const request: PeakRequest = { channelBuffer: buffer, numPeaksList: [...counts] };
  return listsOf(await askPeakWorker(request, [buffer], worker, track), counts);
}

/**
 * Has a fresh worker decode `file`'s sound and reduce its first channel to the peak lists by bucket count (see
 * `askPeakWorker`); null for a video without sound. Rejects where the worker cannot decode it.
 */
export async function decodePeaksInWorker(
  file: Blob,
  counts: readonly number[],
  worker: Worker,
  track: WorkerTracker = () => {},
): Promise<{ sampleRate: number; frames: number; peaks: Record<number, number[]> } | null> {
  const request: FileSoundRequest = { soundFile: file, numPeaksList: [...counts] };
  const answer = await askPeakWorker<FileSoundAnswer>(request, [], worker, track);
  if ("sound" in answer && answer.sound.frames === 0) return null;
  if (!("sampleRate" in answer)) throw new Error("Failed to extract peaks.");
  return { sampleRate: answer.sampleRate, frames: answer.frames, peaks: listsOf(answer, counts) };
}

/**
 * Has a fresh worker decode `file`'s sound, every channel (see `askPeakWorker`); null for a video without sound.
 * Rejects where the worker cannot decode it.
 */
export async function decodeSoundInWorker(
  file: Blob,
  worker: Worker,
): Promise<{ sampleRate: number; frames: number; channels: Float32Array[] } | null> {
  const answer = await askPeakWorker<FileSoundAnswer>({ soundFile: file }, [], worker, () => {});
  if (!("sound" in answer)) throw new Error("the worker answered no sound");
  const { sampleRate, frames, channels } = answer.sound;
  if (frames === 0) return null;
  return { sampleRate, frames, channels: channels.map((buffer) => new Float32Array(buffer)) };
}
