// The waveform worker's third kind of request, in the website: a file's sound decoded on the worker (the media
// library's reading of the container, the browser's own decoders) and reduced to peaks there. Decoded by Web
// Audio on the page, a song's buffer of some 90 MB was made on the page's thread when the decoding ended, which
// held it still for 0.3 s on two CPUs.
import { computePeaks } from "./computePeaks";

export interface FileSoundRequest {
  soundFile: Blob;
  numPeaksList: number[];
}

/** The sound's rate and length, and its first channel's peaks by count; an error where the worker cannot. */
export type FileSoundAnswer =
  | { sampleRate: number; frames: number; peaksMap: Record<number, ArrayBuffer> }
  | { error: string };

export const isFileSoundRequest = (request: unknown): request is FileSoundRequest =>
  (request as FileSoundRequest | null)?.soundFile instanceof Blob;

// The first guess of a song's length, in seconds, before its samples are held; the store doubles when it is longer.
const FIRST_GUESS_SECONDS = 300;

/** The first channel of the file's first sound, from its start (what a priming delay puts before it is dropped). */
async function firstChannel(file: Blob): Promise<{ samples: Float32Array; sampleRate: number }> {
  const mb = await import("mediabunny");
  const input = new mb.Input({ formats: mb.ALL_FORMATS, source: new mb.BlobSource(file) });
  try {
    const track = await input.getPrimaryAudioTrack();
    if (track === null) throw new Error("the file has no sound the media library reads");
    if (!(await track.canDecode()))
      throw new Error(`this browser has no decoder for ${track.codec ?? "its sound"}`);
    let store = new Float32Array(0);
    let frames = 0;
    let sampleRate = 0;
    for await (const sample of new mb.AudioSampleSink(track).samples()) {
      try {
        sampleRate ||= sample.sampleRate;
        const skip = Math.min(sample.numberOfFrames, Math.max(0, Math.round(-sample.timestamp * sampleRate)));
        const count = sample.numberOfFrames - skip;
        if (count === 0) continue;
        if (frames + count > store.length) {
          const grown = new Float32Array(
            Math.max(store.length * 2, sampleRate * FIRST_GUESS_SECONDS, frames + count),
          );
          grown.set(store.subarray(0, frames));
          store = grown;
        }
        const into = store.subarray(frames, frames + count);
        sample.copyTo(into, { planeIndex: 0, format: "f32-planar", frameOffset: skip, frameCount: count });
        frames += count;
      } finally {
        sample.close();
      }
    }
    if (frames === 0) throw new Error("the file's sound holds no samples");
    return { samples: store.subarray(0, frames), sampleRate };
  } finally {
    input.dispose();
  }
}

export async function answerFileSoundRequest(
  request: FileSoundRequest,
): Promise<{ answer: FileSoundAnswer; transfer: ArrayBuffer[] }> {
  try {
    const { samples, sampleRate } = await firstChannel(request.soundFile);
    const peaksMap: Record<number, ArrayBuffer> = {};
    for (const n of request.numPeaksList) peaksMap[n] = computePeaks(samples, n).buffer as ArrayBuffer;
    return {
      answer: { sampleRate, frames: samples.length, peaksMap },
      transfer: Object.values(peaksMap),
    };
  } catch (error) {
    return { answer: { error: error instanceof Error ? error.message : String(error) }, transfer: [] };
  }
}
