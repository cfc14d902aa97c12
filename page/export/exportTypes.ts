// What every video export road is given: the project as it was when the export started, and the options.
import type { LyricsLine, SongMeta } from "../editor/lyrics/types";
import type { MediaTrack, MediaType } from "../media/types";
import type { StyleConfig } from "../render/styleConfig";
import type { ExportResolution } from "./frameSize";

export interface ExportSnapshot {
  lines: LyricsLine[];
  tracks: MediaTrack[];
  styleConfig: StyleConfig;
  duration: number;
  mediaUrl: string | null;
  mediaType: MediaType | null;
  songMeta: SongMeta;
}

export interface VideoExportOptions {
  /** Transparent output. */
  alpha?: boolean;
  alphaCodec?: "prores" | null;
  filenameBase?: string;
  resolution?: ExportResolution;
}

export type ExportOutcome = "done" | "cancelled";

export const EXPORT_FPS = 60;

/** The `originalOffset` of the main media's track: the background video's source time = t − trim. */
export function mainTrackTrim(snapshot: Pick<ExportSnapshot, "tracks" | "mediaUrl">): number {
  return snapshot.tracks.find((track) => track.url === snapshot.mediaUrl)?.originalOffset ?? 0;
}
