// How long the timeline is: the media with tracks, else the last lyric end plus 2 s, else 0.
import type { LyricsLine } from "../lyrics/types";

// Room left after the last lyric when no media sets the length.
export const LYRICS_TAIL_SEC = 2;

export function lastLyricEnd(lines: readonly LyricsLine[]): number {
  let last = 0;
  for (const line of lines) {
    if (line.endTime !== null && line.endTime > last) last = line.endTime;
    for (const s of line.syllables) if (s.endTime !== null && s.endTime > last) last = s.endTime;
  }
  return last;
}

// `hasTracks`: the project has media tracks (the preview and the sync controller pass whether a master
// media is loaded).
export function timelineDuration(
  lines: readonly LyricsLine[],
  mediaDuration: number,
  hasTracks: boolean,
): number {
  if (hasTracks) return mediaDuration;
  const last = lastLyricEnd(lines);
  return last > 0 ? last + LYRICS_TAIL_SEC : 0;
}
