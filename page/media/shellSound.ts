// A track's sound decoded by the desktop shell's encoder program from the copy it already holds. The desktop
// engine's own decoding of a file's sound can stall for good (no end, no error), which left an export at 30% or
// a waveform "generating" with no word; the encoder does not. The website decodes on a worker (`fileSound.ts`).
// The waveform is reduced by the shell itself; where the samples are wanted (the export's mix-down) they are read
// and split into channels by the waveform worker, and the page's thread only copies them into an audio buffer, a
// slice at a time.
import { invokeCommand } from "../frame/bridge";
import { nextTask, startPeakWorker } from "./analysis/decodeAudio";
import type { SoundAnswer, SoundRequest } from "./analysis/soundRequest";
import { encoderStreamList, type StreamList } from "./streamList";

export { type FloatWav, readFloatWav } from "./analysis/floatWav";

/**
 * Asks the shell for something of a copy's sound. The shell answers a refusal as plain text; as an error's message
 * it reaches whoever tells the user.
 */
function askShell<T>(command: string, args: Record<string, unknown>): Promise<T> {
  return invokeCommand<T>(command, args).catch((reason: unknown) => {
    throw reason instanceof Error ? reason : new Error(String(reason));
  });
}

/** The decoded copy of the sound of the shell's copy at `address`; null when the file has no sound. */
const decodedCopyOf = (address: string) => askShell<string | null>("plugin:media|sound", { url: address });

// Decodings begun as soon as the shell held a copy, before the copy's analysis asked: by the copy's address.
const earlyDecodings = new Map<string, Promise<string | null>>();

/**
 * Has the shell begin decoding the sound of its copy at `address` now, for the waveform that the copy's analysis
 * asks for next. Begun while the track is still being added, the decoding runs beside the reading of the file's
 * length and before the media elements load the copy: on two CPUs a video's waveform came 0.3-0.7 s sooner.
 */
export function decodeSoundEarly(address: string): void {
  if (earlyDecodings.has(address)) return;
  const decoding = decodedCopyOf(address);
  decoding.catch(() => {}); // its failure is told to the analysis that takes it
  earlyDecodings.set(address, decoding);
}

/** The decoding begun early for `address` if there is one (it is then taken), else one begun now. */
function takeDecodedCopy(address: string): Promise<string | null> {
  const early = earlyDecodings.get(address);
  earlyDecodings.delete(address);
  return early ?? decodedCopyOf(address);
}

/** Forgets a decoding begun early for `address` that nothing took, and lets the shell delete what it made. */
export function dropEarlyDecoding(address: string): void {
  const early = earlyDecodings.get(address);
  if (early === undefined) return;
  earlyDecodings.delete(address);
  early.then(
    (sound) => {
      if (sound !== null) invokeCommand("plugin:media|release", { url: sound }).catch(() => {});
    },
    () => {},
  );
}

/** What the shell's encoder read from a copy's container. */
export interface ShellProbe {
  /** The length in seconds; null when the container gives none. */
  seconds: number | null;
  streams: StreamList;
}

/**
 * The length and the streams of the shell's copy at `address` as its encoder reads them from the container; null
 * when the shell could not read it. Measured so, no detached media element builds a playback pipeline on the page's
 * thread just to read a length, and no worker of the page reads the file's frames to list its streams.
 */
export async function shellMediaProbe(address: string): Promise<ShellProbe | null> {
  const answer = await invokeCommand<{
    seconds: number | null;
    streams: { codec: string; kind: string }[];
  }>("plugin:media|probe", { url: address }).catch(() => null);
  if (answer === null || !Array.isArray(answer.streams)) return null;
  const { seconds } = answer;
  return {
    seconds: typeof seconds === "number" && Number.isFinite(seconds) && seconds > 0 ? seconds : null,
    streams: encoderStreamList(answer.streams),
  };
}

/** The shell's decoded sound, one array per channel. */
export interface ShellSound {
  sampleRate: number;
  frames: number;
  channels: Float32Array[];
}

/**
 * The sound of the shell's copy at `address`, read by `worker` (ended afterwards); null when the file has no
 * sound. Rejects with an error whose message is the shell's reason when the encoder could not decode it.
 */
export async function readShellSound(
  address: string,
  worker: Worker = startPeakWorker(),
): Promise<ShellSound | null> {
  let soundAddress: string | null;
  try {
    soundAddress = await decodedCopyOf(address);
  } catch (error) {
    worker.terminate();
    throw error;
  }
  if (soundAddress === null) {
    worker.terminate();
    return null;
  }
  const request: SoundRequest = { soundUrl: soundAddress };
  let answer: SoundAnswer;
  try {
    answer = await new Promise<SoundAnswer>((resolve, reject) => {
      worker.onmessage = (event: MessageEvent<SoundAnswer>) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message || "the sound worker failed"));
      worker.postMessage(request);
    });
  } finally {
    worker.terminate();
    invokeCommand("plugin:media|release", { url: soundAddress }).catch(() => {});
  }
  if ("error" in answer) throw new Error(answer.error);
  const { sound } = answer;
  if (sound.frames === 0) return null;
  return {
    sampleRate: sound.sampleRate,
    frames: sound.frames,
    channels: sound.channels.map((buffer) => new Float32Array(buffer)),
  };
}

/** The waveform of a file's sound as the shell reduced it: the first channel's peak lists by bucket count. */
export interface ShellPeaks {
  sampleRate: number;
  frames: number;
  peaks: Record<number, number[]>;
}

interface PeaksAnswer {
  sampleRate: number;
  frames: number;
  peaks: Record<string, number[]>;
}

/**
 * The sound of the shell's copy at `address` decoded and reduced to `counts` peaks by the shell, where its
 * samples are: in the window every byte the page reads passes through its own thread, workers' reads too, and a
 * song's samples are some 90 MB. Takes the decoding begun early, if any. Null when the file has no sound; rejects
 * with an error whose message is the shell's reason.
 */
export async function shellPeaks(address: string, counts: readonly number[]): Promise<ShellPeaks | null> {
  const soundAddress = await takeDecodedCopy(address);
  if (soundAddress === null) return null;
  let answer: PeaksAnswer;
  try {
    answer = await askShell<PeaksAnswer>("plugin:media|peaks", {
      url: soundAddress,
      counts: [...counts],
    });
  } finally {
    invokeCommand("plugin:media|release", { url: soundAddress }).catch(() => {});
  }
  if (answer.frames === 0) return null;
  const peaks: Record<number, number[]> = {};
  for (const n of counts) peaks[n] = answer.peaks[String(n)];
  return { sampleRate: answer.sampleRate, frames: answer.frames, peaks };
}

// Frames copied in one go: a few milliseconds of the page's thread.
const FRAMES_PER_SLICE = 1 << 19;

/** The samples in a buffer made by `context`, copied a slice at a time so that the page keeps drawing. */
export async function toAudioBuffer(
  sound: ShellSound,
  context: Pick<BaseAudioContext, "createBuffer">,
): Promise<AudioBuffer> {
  const buffer = context.createBuffer(sound.channels.length, sound.frames, sound.sampleRate);
  for (const [ch, samples] of sound.channels.entries()) {
    const out = buffer.getChannelData(ch);
    for (let at = 0; at < sound.frames; at += FRAMES_PER_SLICE) {
      await nextTask();
      out.set(samples.subarray(at, Math.min(at + FRAMES_PER_SLICE, sound.frames)), at);
    }
  }
  return buffer;
}

/** The shell's sound of the copy at `address` in a buffer made by `context`; null when the file has no sound. */
export async function decodeInShell(
  address: string,
  context: Pick<BaseAudioContext, "createBuffer">,
): Promise<AudioBuffer | null> {
  const sound = await readShellSound(address);
  return sound === null ? null : toAudioBuffer(sound, context);
}
