// The peak reduction of the waveform worker: normalised, lightly smoothed peaks of one channel.

/** `n` peaks of `samples`, each the largest magnitude of its bucket, smoothed over three and scaled to 0..1. */
export function computePeaks(samples: Float32Array, n: number): Float32Array {
  const raw = new Float64Array(n);
  for (let t = 0; t < n; t++) {
    // Bucket t holds the samples from t·length/n up to (t+1)·length/n: together they are the whole sound, so each
    // peak is drawn at the time its samples play.
    const end = Math.floor(((t + 1) * samples.length) / n);
    let peak = 0;
    for (let i = Math.floor((t * samples.length) / n); i < end; i++) {
      const v = Math.abs(samples[i]);
      if (v > peak) peak = v;
    }
    raw[t] = peak;
  }
  const smooth = new Float32Array(n);
  let max = 0;
  for (let t = 0; t < n; t++) {
    const v = ((t > 0 ? raw[t - 1] : 0) + raw[t] + (t < n - 1 ? raw[t + 1] : 0)) / 3;
    smooth[t] = v;
    if (v > max) max = v;
  }
  if (max > 0) for (let t = 0; t < n; t++) smooth[t] /= max;
  return smooth;
}

export interface PeakRequest {
  channelBuffer?: ArrayBuffer;
  numPeaksList?: number[];
  numPeaks?: number;
}

export type PeakAnswer =
  | { peaksMap: Record<number, ArrayBuffer> }
  | { peaks: ArrayBuffer }
  | { error: string };

/** The worker's answer to one request, with the buffers to transfer back. */
export function answerPeakRequest(request: PeakRequest): { answer: PeakAnswer; transfer: ArrayBuffer[] } {
  const { channelBuffer, numPeaksList, numPeaks } = request ?? {};
  if (!channelBuffer) return { answer: { error: "No channelBuffer provided" }, transfer: [] };
  const samples = new Float32Array(channelBuffer);
  if (Array.isArray(numPeaksList) && numPeaksList.length > 0) {
    const peaksMap: Record<number, ArrayBuffer> = {};
    for (const n of numPeaksList) peaksMap[n] = computePeaks(samples, n).buffer as ArrayBuffer;
    return { answer: { peaksMap }, transfer: Object.values(peaksMap) };
  }
  if (typeof numPeaks === "number" && numPeaks > 0) {
    const peaks = computePeaks(samples, numPeaks).buffer as ArrayBuffer;
    return { answer: { peaks }, transfer: [peaks] };
  }
  return { answer: { error: "Invalid numPeaks or numPeaksList parameters" }, transfer: [] };
}
