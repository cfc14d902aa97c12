// The WAV writer: header fields and 16-bit sample conversion.
import { expect, test } from "vitest";
import { encodeWav, type PcmSource } from "../../../page/media/wavFile";

function pcm(rate: number, ...channels: number[][]): PcmSource {
  return {
    numberOfChannels: channels.length,
    sampleRate: rate,
    length: channels[0]?.length ?? 0,
    getChannelData: (c) => Float32Array.from(channels[c]),
  };
}

test("header of a 48 kHz stereo file", () => {
  const wav = encodeWav(pcm(48000, [0, 0, 0], [0, 0, 0]));
  const view = new DataView(wav.buffer);
  const text = (at: number) => String.fromCharCode(...wav.subarray(at, at + 4));
  expect(wav.length).toBe(44 + 12);
  expect([text(0), text(8), text(12), text(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
  expect([
    view.getUint32(4, true),
    view.getUint32(16, true),
    view.getUint16(20, true),
    view.getUint16(22, true),
    view.getUint32(24, true),
    view.getUint32(28, true),
    view.getUint16(32, true),
    view.getUint16(34, true),
    view.getUint32(40, true),
  ]).toEqual([48, 16, 1, 2, 48000, 192000, 4, 16, 12]);
});

test.each([
  // left, right → the two stored samples (interleaved, cut toward zero, clamped)
  [0.5, -1, 16383, -32768],
  [1, -0.5, 32767, -16384],
  [2, -3, 32767, -32768],
  [0.00002, -0.00002, 0, 0],
  [-0.99999, 0.99999, -32767, 32766],
])("stereo frame (%d, %d) is stored as %d and %d", (l, r, a, b) => {
  const wav = encodeWav(pcm(48000, [l], [r]));
  const view = new DataView(wav.buffer);
  expect([view.getInt16(44, true), view.getInt16(46, true)]).toEqual([a, b]);
});

test("an empty buffer is a bare header", () => {
  const wav = encodeWav(pcm(44100, [], []));
  expect(wav.length).toBe(44);
  expect(new DataView(wav.buffer).getUint32(40, true)).toBe(0);
});
