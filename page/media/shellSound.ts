// A track's sound decoded by the desktop shell's encoder program from the copy it already holds. The desktop
// engine's own decoding of a file's sound can stall for good (no end, no error), which left an export at 30% or
// a waveform "generating" with no word; the encoder does not. The website decodes in the browser as before.
import { invokeCommand } from "../frame/bridge";

/** Samples of a WAV file of 32-bit floats, interleaved. */
export interface FloatWav {
  channels: number;
  sampleRate: number;
  frames: number;
  samples: Float32Array;
}

const WAVE_FORMAT_IEEE_FLOAT = 3;
const WAVE_FORMAT_EXTENSIBLE = 0xfffe;
// A size the writer could not go back and fill in: the chunk runs to the end of the file.
const STREAMED = 0xffffffff;

function fourCC(view: DataView, at: number): string {
  return String.fromCharCode(
    view.getUint8(at),
    view.getUint8(at + 1),
    view.getUint8(at + 2),
    view.getUint8(at + 3),
  );
}

/** Reads the shell's decoded sound: a RIFF/WAVE file of 32-bit float samples (plain or extensible format tag). */
export function readFloatWav(bytes: ArrayBuffer): FloatWav {
  const view = new DataView(bytes);
  if (bytes.byteLength < 12 || fourCC(view, 0) !== "RIFF" || fourCC(view, 8) !== "WAVE")
    throw new Error("the decoded sound is not a WAV file");
  let format: { channels: number; sampleRate: number; bits: number; tag: number } | null = null;
  for (let at = 12; at + 8 <= bytes.byteLength; ) {
    const id = fourCC(view, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt " && body + 16 <= bytes.byteLength) {
      let tag = view.getUint16(body, true);
      // The extensible form names the real format in the first two bytes of its sub-format.
      if (tag === WAVE_FORMAT_EXTENSIBLE && size >= 40) tag = view.getUint16(body + 24, true);
      format = {
        tag,
        channels: view.getUint16(body + 2, true),
        sampleRate: view.getUint32(body + 4, true),
        bits: view.getUint16(body + 14, true),
      };
    } else if (id === "data") {
      if (!format || format.tag !== WAVE_FORMAT_IEEE_FLOAT || format.bits !== 32 || format.channels < 1)
        throw new Error("the decoded sound is not 32-bit float samples");
      const end = size === STREAMED ? bytes.byteLength : Math.min(bytes.byteLength, body + size);
      const frameBytes = 4 * format.channels;
      const frames = Math.floor((end - body) / frameBytes);
      // A view where the data sits on a sample boundary, else a copy.
      const samples =
        body % 4 === 0
          ? new Float32Array(bytes, body, frames * format.channels)
          : new Float32Array(bytes.slice(body, body + frames * frameBytes));
      return { channels: format.channels, sampleRate: format.sampleRate, frames, samples };
    }
    if (size === STREAMED) break;
    at = body + size + (size % 2);
  }
  throw new Error("the decoded sound has no samples");
}

/**
 * The sound of the shell's copy at `address` in a buffer made by `context`; null when the file has no sound.
 * Rejects with an error whose message is the shell's reason when the encoder could not decode it.
 */
export async function decodeInShell(
  address: string,
  context: Pick<BaseAudioContext, "createBuffer">,
): Promise<AudioBuffer | null> {
  const soundAddress = await invokeCommand<string | null>("plugin:media|sound", { url: address }).catch(
    (reason: unknown) => {
      // The shell answers its reason as plain text; as an error's message it reaches whoever tells the user.
      throw reason instanceof Error ? reason : new Error(String(reason));
    },
  );
  if (soundAddress === null) return null;
  let bytes: ArrayBuffer;
  try {
    const response = await fetch(soundAddress);
    if (!response.ok) throw new Error(`the decoded sound could not be read (${response.status})`);
    bytes = await response.arrayBuffer();
  } finally {
    invokeCommand("plugin:media|release", { url: soundAddress }).catch(() => {});
  }
  const wav = readFloatWav(bytes);
  if (wav.frames === 0) return null;
  const buffer = context.createBuffer(wav.channels, wav.frames, wav.sampleRate);
  for (let ch = 0; ch < wav.channels; ch++) {
    const out = buffer.getChannelData(ch);
    for (let i = 0, at = ch; i < wav.frames; i++, at += wav.channels) out[i] = wav.samples[at];
  }
  return buffer;
}
