// The contract of every reader with timings: one timed row per row of the lyric text, in order.
import { expect } from "vitest";
import type { ImportedLyrics } from "../../../../page/media/subtitles/types";

export function expectOneRowPerLine(imported: ImportedLyrics, rowCount: number): void {
  const rows = imported.timedRows ?? [];
  expect(rows).toHaveLength(rowCount);
  expect(imported.text).toBe(rows.map((r) => r.text).join("\n"));
  for (const row of rows) expect(row.text).toMatch(/^\S(.*\S)?$/);
}
