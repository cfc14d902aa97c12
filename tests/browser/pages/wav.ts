// A 16-bit mono WAV file for the browser test pages; `sample(i, count)` gives sample i of `count` in
// 16-bit units (rounded here).
export function monoWav(
  seconds: number,
  rate: number,
  sample: (i: number, count: number) => number,
  lastModified: number,
): File {
  const n = Math.round(seconds * rate);
  const view = new DataView(new ArrayBuffer(44 + n * 2));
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
  return new File([view.buffer], "tone.wav", { type: "audio/wav", lastModified });
}
