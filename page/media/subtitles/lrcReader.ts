// LRC: line stamps (several per line allowed), word stamps and the file's offset tag.
import { type ImportedLyrics, importedFromRows, type TimedRow, type TimedSyllable } from "./types";

const LINE_STAMPS = /^(?:\[\d+:\d{2}(?:\.\d{1,3})?\])+/;
const LINE_STAMP = /\[(\d+:\d{2}(?:\.\d{1,3})?)\]/g;
const WORD_STAMP = /<(\d+:\d{2}(?:\.\d{1,3})?)>/g;
// Files from lyric sites often write "[offset: -500]": blanks around the sign and the number are allowed.
const OFFSET_TAG = /^\[offset:[ \t]*([+-]?)[ \t]*(\d+)[ \t]*\]/i;

/** Seconds of "mm:ss.xx"; the seconds are a decimal number, so 01:02.5 is 62.5 s. */
export function parseLrcTime(stamp: string): number {
  const colon = stamp.indexOf(":");
  return Number(stamp.slice(0, colon)) * 60 + Number(stamp.slice(colon + 1));
}

export function parseLrcWords(rest: string): { text: string; syllables?: TimedSyllable[] } {
  const stamps = [...rest.matchAll(WORD_STAMP)];
  if (stamps.length === 0) return { text: rest.trim() };
  const words: TimedSyllable[] = stamps.map((stamp, i) => {
    const from = stamp.index + stamp[0].length;
    const next = stamps[i + 1];
    const before = i === 0 ? rest.slice(0, stamp.index) : "";
    return {
      text: (before + rest.slice(from, next ? next.index : rest.length)).trim(),
      startTime: parseLrcTime(stamp[1]),
      endTime: next ? parseLrcTime(next[1]) : null,
    };
  });
  // A closing stamp without text only supplies the end of the word before it.
  const syllables = words.filter((w) => w.text !== "");
  return { text: syllables.map((w) => w.text).join(" "), syllables };
}

function offsetMilliseconds(lines: string[]): number {
  for (const line of lines) {
    const m = OFFSET_TAG.exec(line.trim());
    if (m) return Number(m[1] + m[2]);
  }
  return 0;
}

const hasFiniteTimes = (row: TimedRow) =>
  Number.isFinite(row.startTime) &&
  (row.syllables ?? []).every(
    (s) => Number.isFinite(s.startTime) && (s.endTime == null || Number.isFinite(s.endTime)),
  );

export function parseLrc(text: string): ImportedLyrics {
  const lines = text.replace(/^\uFEFF/, "").split(/\r?\n/);
  const offsetMs = offsetMilliseconds(lines);
  // Stamps hold whole milliseconds; shifting in milliseconds keeps the sum free of float noise.
  const shift = (t: number) => Math.max(0, Math.round(t * 1000) + offsetMs) / 1000;
  const rows: TimedRow[] = [];
  for (const raw of lines) {
    const line = raw.trim();
    const stamps = LINE_STAMPS.exec(line);
    if (!stamps) continue;
    const words = parseLrcWords(line.slice(stamps[0].length));
    if (words.text === "") continue;
    for (const [, stamp] of stamps[0].matchAll(LINE_STAMP)) {
      const row: TimedRow = { text: words.text, startTime: shift(parseLrcTime(stamp)), endTime: null };
      if (words.syllables) {
        row.syllables = words.syllables.map((w) => ({
          text: w.text,
          startTime: shift(w.startTime),
          endTime: w.endTime == null ? null : shift(w.endTime),
        }));
      }
      // A stamp or offset too large for a number gives no time: the line is skipped like a malformed one.
      if (hasFiniteTimes(row)) rows.push(row);
    }
  }
  rows.sort((a, b) => a.startTime - b.startTime);
  rows.forEach((row, i) => {
    const next = rows[i + 1];
    if (next && next.startTime > row.startTime) row.endTime = next.startTime;
    const last = row.syllables?.[row.syllables.length - 1];
    if (last && last.endTime == null) last.endTime = row.endTime ?? null;
  });
  return importedFromRows(rows);
}
