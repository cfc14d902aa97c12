// The shell's decoded sound as it arrives: a RIFF/WAVE file of 32-bit float samples, read where it is received
// (the sound worker), never on the page's own thread.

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

/** One array per channel out of interleaved samples. */
export function splitChannels({ channels, frames, samples }: FloatWav): Float32Array[] {
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  for (let ch = 0; ch < channels; ch++) {
    const dest = out[ch];
    for (let i = 0, at = ch; i < frames; i++, at += channels) dest[i] = samples[at];
  }
  return out;
}

/** The whole body of a response, read piece by piece into one buffer sized from its length when it has one. */
export async function readWholeBody(response: Response): Promise<ArrayBuffer> {
  const declared = Number(response.headers.get("Content-Length"));
  if (!response.body || !(declared > 0)) return response.arrayBuffer();
  const reader = response.body.getReader();
  let bytes = new Uint8Array(declared);
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (length + value.byteLength > bytes.byteLength) {
      const grown = new Uint8Array(Math.max(bytes.byteLength * 2, length + value.byteLength));
      grown.set(bytes.subarray(0, length));
      bytes = grown;
    }
    bytes.set(value, length);
    length += value.byteLength;
  }
  return length === bytes.byteLength ? bytes.buffer : bytes.slice(0, length).buffer;
}
