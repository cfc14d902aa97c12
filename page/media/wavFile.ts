// A sound as a WAV file's bytes: the export's mix-down, and the moment of silence the window's media engine is
// warmed with.

/** The part of an audio buffer the WAV writer reads. */
export interface PcmSource {
  numberOfChannels: number;
  sampleRate: number;
  length: number;
  getChannelData(channel: number): Float32Array;
}

const WAV_HEADER_BYTES = 44;
const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** RIFF/WAVE, PCM 16-bit little-endian, interleaved. */
export function encodeWav(buffer: PcmSource): Uint8Array<ArrayBuffer> {
  const c = buffer.numberOfChannels;
  const r = buffer.sampleRate;
  const n = buffer.length;
  const d = n * c * 2;
  const out = new Uint8Array(WAV_HEADER_BYTES + d);
  const view = new DataView(out.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) out[at + i] = s.charCodeAt(i);
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + d, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, c, true);
  view.setUint32(24, r, true);
  view.setUint32(28, r * c * 2, true);
  view.setUint16(32, c * 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, d, true);
  const channels = Array.from({ length: c }, (_, ch) => buffer.getChannelData(ch));
  const sample = (v: number) => {
    const x = Math.min(1, Math.max(-1, v));
    return Math.trunc(x < 0 ? x * 32768 : x * 32767);
  };
  if (LITTLE_ENDIAN) {
    const samples = new Int16Array(out.buffer, WAV_HEADER_BYTES, n * c);
    for (let ch = 0; ch < c; ch++) {
      const data = channels[ch];
      for (let i = 0, at = ch; i < n; i++, at += c) samples[at] = sample(data[i]);
    }
  } else {
    let at = WAV_HEADER_BYTES;
    for (let i = 0; i < n; i++) {
      for (let ch = 0; ch < c; ch++) {
        view.setInt16(at, sample(channels[ch][i]), true);
        at += 2;
      }
    }
  }
  return out;
}
