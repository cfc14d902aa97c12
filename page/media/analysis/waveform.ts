// The waveform of a track: normalised peaks at three resolutions, and the pick by zoom.

export interface WaveformData {
  /** The 4000-bucket peaks (the same values as `multiRes.standard`). */
  peaks: number[];
  duration: number;
  sampleRate: number;
  multiRes?: {
    overview: number[];
    standard: number[];
    detail: number[];
  };
}

/** Bucket counts computed once per analysis, so that zooming never recomputes peaks. */
export const PEAK_RESOLUTIONS = [1000, 4000, 16000] as const;

/** The peaks array to draw at a zoom of `pixelsPerSecond`. */
export function peaksForZoom(data: WaveformData | null | undefined, pixelsPerSecond: number): number[] {
  if (!data) return [];
  const multi = data.multiRes;
  if (!multi) return data.peaks;
  const pick = pixelsPerSecond < 50 ? multi.overview : pixelsPerSecond < 150 ? multi.standard : multi.detail;
  return pick && pick.length > 0 ? pick : data.peaks;
}
