// The waveform worker's third kind of request, in the website: a file's sound decoded on the worker (the media
// library reads the container, the browser's own decoders decode), and reduced to peaks there or handed back a
// channel at a time for the export's mix-down. Decoded by Web Audio on the page, a song's buffer of some 90 MB
// was made on the page's thread when the decoding ended, which held it still for 0.3 s on two CPUs.
import { computePeaks } from "./computePeaks";
import type { SoundAnswer } from "./soundRequest";

export interface FileSoundRequest {
  soundFile: Blob;
  /** The first channel's peak counts to answer; without them, every channel's samples. */
  numPeaksList?: number[];
}

/**
 * The sound's rate and length with its first channel's peaks by count, or its samples; no frames for a video
 * without sound; an error where the worker cannot decode it.
 */
export type FileSoundAnswer =
  | { sampleRate: number; frames: number; peaksMap: Record<number, ArrayBuffer> }
  | SoundAnswer;

export const isFileSoundRequest = (request: unknown): request is FileSoundRequest =>
  (request as FileSoundRequest | null)?.soundFile instanceof Blob;

// The first guess of a song's length, in seconds, before its samples are held; a store doubles when it is longer.
const FIRST_GUESS_SECONDS = 300;

interface DecodedSound {
  sampleRate: number;
  frames: number;
  channels: Float32Array[];
}

/**
 * The file's first sound from its start (what a priming delay puts before it is dropped): its first channel, or
 * all of them. Null for a video without sound.
 */
async function decodeSound(file: Blob, allChannels: boolean): Promise<DecodedSound | null> {
  const mb = await import("mediabunny");
  const input = new mb.Input({ formats: mb.ALL_FORMATS, source: new mb.BlobSource(file) });
  try {
    const track = await input.getPrimaryAudioTrack();
    if (track === null) {
      if ((await input.getPrimaryVideoTrack()) !== null) return null;
      throw new Error("the file has no sound the media library reads");
    }
    if (!(await track.canDecode()))
      throw new Error(`this browser has no decoder for ${track.codec ?? "its sound"}`);
    let stores: Float32Array[] = [];
    let frames = 0;
    let sampleRate = 0;
    for await (const sample of new mb.AudioSampleSink(track).samples()) {
      try {
        if (sampleRate === 0) {
          sampleRate = sample.sampleRate;
          stores = Array.from(
            { length: allChannels ? sample.numberOfChannels : 1 },
            () => new Float32Array(0),
          );
        }
        const skip = Math.min(sample.numberOfFrames, Math.max(0, Math.round(-sample.timestamp * sampleRate)));
        const count = sample.numberOfFrames - skip;
        if (count === 0) continue;
        if (frames + count > stores[0].length) {
          const length = Math.max(stores[0].length * 2, sampleRate * FIRST_GUESS_SECONDS, frames + count);
          stores = stores.map((store) => {
            const grown = new Float32Array(length);
            grown.set(store.subarray(0, frames));
            return grown;
          });
        }
        for (const [channel, store] of stores.entries()) {
          const into = store.subarray(frames, frames + count);
          const plane = Math.min(channel, sample.numberOfChannels - 1);
          sample.copyTo(into, {
            planeIndex: plane,
            format: "f32-planar",
            frameOffset: skip,
            frameCount: count,
          });
        }
        frames += count;
      } finally {
        sample.close();
      }
    }
    if (frames === 0) throw new Error("the file's sound holds no samples");
    return { sampleRate, frames, channels: stores.map((store) => store.subarray(0, frames)) };
  } finally {
    input.dispose();
  }
}

export async function answerFileSoundRequest(
  request: FileSoundRequest,
): Promise<{ answer: FileSoundAnswer; transfer: ArrayBuffer[] }> {
  const { soundFile, numPeaksList } = request;
  try {
    const sound = await decodeSound(soundFile, numPeaksList === undefined);
    if (sound === null)
      return { answer: { sound: { sampleRate: 0, frames: 0, channels: [] } }, transfer: [] };
    const { sampleRate, frames, channels } = sound;
    if (numPeaksList === undefined) {
      const buffers = channels.map((channel) => channel.slice().buffer as ArrayBuffer);
      return { answer: { sound: { sampleRate, frames, channels: buffers } }, transfer: buffers };
    }
    const peaksMap: Record<number, ArrayBuffer> = {};
    for (const n of numPeaksList) peaksMap[n] = computePeaks(channels[0], n).buffer as ArrayBuffer;
    return { answer: { sampleRate, frames, peaksMap }, transfer: Object.values(peaksMap) };
  } catch (error) {
    return { answer: { error: error instanceof Error ? error.message : String(error) }, transfer: [] };
  }
}
