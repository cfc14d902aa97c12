import { expect, test } from "vitest";
import { answerPeakRequest, computePeaks } from "../../../../page/media/analysis/computePeaks";
import { peaksForZoom, type WaveformData } from "../../../../page/media/analysis/waveform";

const f32 = (values: number[]) => new Float32Array(values);
const rounded = (a: Float32Array) => Array.from(a, (v) => Math.round(v * 1e6) / 1e6);

// [name, samples, buckets, peaks]
test.each<[string, number[], number, number[]]>([
  // buckets of two and three samples, the last sample in the last: raw 0.2, 0.6, 0.8, 1, smoothed 0.266667,
  // 0.533333, 0.8, 0.6
  [
    "ten samples in four buckets",
    [0.1, -0.2, 0.4, 0.3, -0.6, 0.5, 0.8, 0, 1, -1],
    4,
    [0.333333, 0.666667, 1, 0.75],
  ],
  ["a click in the last sample shows in the last bucket", [0, 0, 0, 0, 0, 0, 0, 0, 0, 1], 4, [0, 0, 1, 1]],
  ["one loud sample in the middle bucket", [0, 0, 0, 0, -0.9, 0, 0, 0, 0], 3, [1, 1, 1]],
  ["one loud sample in the first of five buckets", [0.5, 0, 0, 0, 0], 5, [1, 1, 0, 0, 0]],
  ["silence", [0, 0, 0, 0], 2, [0, 0]],
  // each sample in the bucket of its time, the others empty
  ["fewer samples than buckets", [1, 1], 4, [0.5, 0.5, 1, 0.5]],
])("computePeaks: %s", (_, samples, n, peaks) => {
  expect(rounded(computePeaks(f32(samples), n))).toEqual(peaks);
});

test("the worker answers every requested count, or an error for a bad request", () => {
  const channelBuffer = f32([0, 1, 0, 0.5]).buffer;
  const { answer, transfer } = answerPeakRequest({ channelBuffer, numPeaksList: [1, 4] });
  const map = (answer as { peaksMap: Record<number, ArrayBuffer> }).peaksMap;
  expect(rounded(new Float32Array(map[1]))).toEqual([1]);
  expect(rounded(new Float32Array(map[4]))).toEqual([0.666667, 0.666667, 1, 0.333333]);
  expect(transfer).toEqual([map[1], map[4]]);

  const single = answerPeakRequest({ channelBuffer, numPeaks: 1 }).answer as { peaks: ArrayBuffer };
  expect(rounded(new Float32Array(single.peaks))).toEqual([1]);
  expect(answerPeakRequest({ numPeaksList: [4] }).answer).toEqual({ error: "No channelBuffer provided" });
  for (const bad of [{ numPeaksList: [] }, { numPeaks: 0 }, {}]) {
    expect(answerPeakRequest({ channelBuffer, ...bad }).answer).toEqual({
      error: "Invalid numPeaks or numPeaksList parameters",
    });
  }
});

const full: WaveformData = {
  peaks: [4],
  duration: 1,
  sampleRate: 48000,
  multiRes: { overview: [1], standard: [4], detail: [16] },
};

test.each<[string, WaveformData | null, number, number[]]>([
  ["no data", null, 10, []],
  ["49.9 px/s", full, 49.9, [1]],
  ["50 px/s", full, 50, [4]],
  ["149 px/s", full, 149, [4]],
  ["150 px/s", full, 150, [16]],
  ["without multiRes", { peaks: [7], duration: 1, sampleRate: 1 }, 500, [7]],
  ["an empty detail array", { ...full, multiRes: { ...full.multiRes!, detail: [] } }, 500, [4]],
])("peaksForZoom: %s", (_, data, pps, peaks) => {
  expect(peaksForZoom(data, pps)).toEqual(peaks);
});
