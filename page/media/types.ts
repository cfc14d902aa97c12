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
  // Why the window cannot play the file, once that is known; the lane shows it until the track goes (a
  // start that did not come is forgotten once the file plays).
  playbackError?: UnplayableReason;
}

/**
 * Why a file cannot be played, kept as data so that the words follow the interface language. Codec names
 * are the names users know ("H.265", "AAC"); an engine's own message is kept as the engine wrote it.
 */
export type UnplayableReason =
  /** A media element's error: its code (null when the element gave none) and the engine's message. */
  | { kind: "mediaError"; code: number | null; message: string }
  /** Streams the engine says it has no decoder for, by codec name. */
  | { kind: "noDecoder"; video: string[]; sound: string[] }
  /** The sound could not be decoded for the waveform; the decoder's message. */
  | { kind: "soundUnreadable"; message: string }
  /** A play press the element did not follow in time; its ready state then. */
  | { kind: "notStarted"; readyState: number }
  /** A play press the element ended where it began, long before the file's measured end. */
  | { kind: "endedAtStart" };
