// The media track record of a project.
import type { WaveformData } from "./analysis/waveform";

export type MediaType = "video" | "audio";

export interface MediaTrack {
  // "track-" + epoch milliseconds + "-" + up to 9 random base-36 characters.
  id: string;
  name: string;
  // Object URL of the file; revoked when the track is replaced, removed or cleared.
  url: string;
  type: MediaType;
  // 0 to 1.
  volume: number;
  // Timeline seconds where the track's visible part begins.
  offset: number;
  // Visible length on the timeline, seconds.
  duration: number;
  // file time = timeline time - originalOffset; negative after a trim at the start.
  originalOffset: number;
  // The file's length as first measured; trims never change it.
  originalDuration: number;
  waveformData: WaveformData | null;
  isMuted: boolean;
  isAnalyzingWaveform?: boolean;
  // Why the window cannot play the file, once that is known; the lane shows it until the track goes.
  playbackError?: string;
}
