// 16-bit mono WAV files for the tests, built with a DataView so the same code runs in the browser test pages
// and in node (the browser and desktop tests hand the bytes to a file input or write them to disk).

// The bytes of `seconds` at `rate`; `sample(i, count)` gives sample i of `count` in 16-bit units (rounded here).
export function monoWavBytes(
  seconds: number,
  rate: number,
  sample: (i: number, count: number) => number,
): Uint8Array<ArrayBuffer> {
  const n = Math.round(seconds * rate);
  const bytes = new Uint8Array(44 + n * 2);
  const view = new DataView(bytes.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) view.setUint8(at + i, s.charCodeAt(i));
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + n * 2, true);
  text(8, "WAVEfmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, n * 2, true);
  for (let i = 0; i < n; i++) view.setInt16(44 + i * 2, Math.round(sample(i, n)), true);
  return bytes;
}

// A 440 Hz sine of `amplitude` (in 16-bit units).
export function toneWavBytes(seconds: number, rate: number, amplitude: number): Uint8Array<ArrayBuffer> {
  return monoWavBytes(seconds, rate, (i) => Math.sin((2 * Math.PI * 440 * i) / rate) * amplitude);
}

// The bytes as a "tone.wav" File with the given date, for the browser test pages.
export function monoWav(
  seconds: number,
  rate: number,
  sample: (i: number, count: number) => number,
  lastModified: number,
): File {
  return new File([monoWavBytes(seconds, rate, sample)], "tone.wav", { type: "audio/wav", lastModified });
}
