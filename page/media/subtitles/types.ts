// What the subtitle and lyric readers hand to the lyrics store: the lyric text and one timed row per line.
import type { ImportedLyrics, TimedRow } from "../../editor/lyrics/imported";

export type { ImportedLyrics, TimedRow, TimedSyllable } from "../../editor/lyrics/imported";

/** Which row of a bilingual cue is synced: the one in a CJK script, or the other one. */
export type SubtitleSide = "cjk" | "latin";

export function importedFromRows(rows: TimedRow[]): ImportedLyrics {
  return { text: rows.map((r) => r.text).join("\n"), timedRows: rows };
}
