// Lyrics that arrive with their timings (subtitle and lyric files), and how their rows become synced lines.
import { randomIdPart } from "./ids";
import { MIN_SYLLABLE_SEC } from "./time";
import type { LyricsLine, Syllable } from "./types";

export interface TimedSyllable {
  text: string;
  startTime: number;
  endTime?: number | null;
}

export interface TimedRow {
  text: string;
  startTime: number;
  // Absent or null when the file gives none.
  endTime?: number | null;
  // Present only when the reader found per-word timings.
  syllables?: TimedSyllable[];
}

export interface ImportedLyrics {
  // One row per line, joined with "\n".
  text: string;
  // One row per row of the text, in the same order.
  timedRows?: TimedRow[];
}

// A row without an end and no media after its start lasts this long.
const DEFAULT_ROW_SEC = 3;

function primaryText(text: string): string {
  const bar = text.indexOf("|");
  return (bar >= 1 ? text.slice(0, bar) : text).trim();
}

// Applies row i to line i. Rows apply only when there is one for every line; times are not rounded,
// and readings of the parsed lines are not carried over.
export function applyTimedRows(
  lines: LyricsLine[],
  rows: readonly TimedRow[],
  mediaEnd: number,
): LyricsLine[] {
  if (rows.length !== lines.length) return lines;
  return lines.map((line, i) => {
    const row = rows[i];
    const text = primaryText(row.text);
    const start = row.startTime;
    const end =
      row.endTime != null
        ? Math.max(start + MIN_SYLLABLE_SEC, row.endTime)
        : mediaEnd > start
          ? mediaEnd
          : start + DEFAULT_ROW_SEC;
    const syllables: Syllable[] =
      row.syllables && row.syllables.length > 0
        ? row.syllables.map((s, k) => ({
            id: `import-${i}-${k}-${randomIdPart()}`,
            text: s.text,
            startTime: s.startTime,
            endTime: Math.max(s.startTime + MIN_SYLLABLE_SEC, s.endTime ?? end),
          }))
        : [{ id: `import-${i}-${randomIdPart()}`, text, startTime: start, endTime: end }];
    return {
      id: line.id,
      text,
      syllables,
      startTime: start,
      endTime: end,
      isVerseStart: line.isVerseStart,
      ...(line.translation !== undefined ? { translation: line.translation } : {}),
    };
  });
}
