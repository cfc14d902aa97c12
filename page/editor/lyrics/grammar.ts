// The lyric text grammar: rows become lines, words become syllables, "[...]" gives a reading (ruby),
// text after the first "|" is the row's translation, and a blank row starts a new verse.
import { containsCjk, splitCjkUnits } from "./cjk";
import { randomIdPart } from "./ids";
import type { LyricsLine, Syllable } from "./types";

export interface RubyPiece {
  text: string;
  ruby?: string;
}

// The primary and the translation of a row; a "|" at position 0 is ordinary text.
export function splitTranslation(row: string): { primary: string; translation: string } | null {
  const bar = row.indexOf("|");
  if (bar < 1) return null;
  return { primary: row.slice(0, bar).trim(), translation: row.slice(bar + 1).trim() };
}

export function splitWords(text: string): string[] {
  return text.split(/\s+/).filter((w) => w !== "");
}

const RUBY_MATCH = /([^[\]]+)(?:\[([^[\]]*)\])?/g;

export function parseRubyWord(word: string): RubyPiece[] {
  const pieces: RubyPiece[] = [];
  for (const [, base, reading] of word.matchAll(RUBY_MATCH)) {
    if (reading) pieces.push({ text: base, ruby: reading });
    else if (containsCjk(base)) for (const unit of splitCjkUnits(base)) pieces.push({ text: unit });
    else pieces.push({ text: base });
  }
  return pieces.length > 0 ? pieces : [{ text: word }];
}

export function parseLyricsText(text: string): LyricsLine[] {
  const lines: LyricsLine[] = [];
  let pendingBreak = true;
  text.split("\n").forEach((rawRow, row) => {
    const trimmed = rawRow.trim();
    if (trimmed === "") {
      pendingBreak = true;
      return;
    }
    const cut = splitTranslation(trimmed);
    const primary = cut ? cut.primary : trimmed;
    const pieces = splitWords(primary).flatMap(parseRubyWord);
    const syllables = pieces.map(
      (piece, k): Syllable => ({
        id: `syl-${row}-${k}-${randomIdPart()}`,
        text: piece.text,
        ...(piece.ruby !== undefined ? { ruby: piece.ruby } : {}),
        startTime: null,
        endTime: null,
      }),
    );
    lines.push({
      id: `line-${row}-${randomIdPart()}`,
      text: syllables.map((s) => s.text).join(" "),
      syllables,
      startTime: null,
      endTime: null,
      isVerseStart: pendingBreak,
      ...(cut?.translation ? { translation: cut.translation } : {}),
    });
    pendingBreak = false;
  });
  return lines;
}

// Line times from the syllables that have started; an open syllable counts up to its start. Never rounds.
export function deriveLineTimes(line: LyricsLine): LyricsLine {
  let start: number | null = null;
  let end: number | null = null;
  for (const s of line.syllables) {
    if (s.startTime === null) continue;
    const last = s.endTime ?? s.startTime;
    if (start === null || s.startTime < start) start = s.startTime;
    if (end === null || last > end) end = last;
  }
  return { ...line, startTime: start, endTime: end };
}

export function lyricsTextFromLines(lines: readonly LyricsLine[]): string {
  const rows: string[] = [];
  lines.forEach((line, i) => {
    if (i > 0 && line.isVerseStart) rows.push("");
    rows.push(line.syllables.map((s) => (s.ruby ? `${s.text}[${s.ruby}]` : s.text)).join(" "));
  });
  return rows.join("\n");
}

export function swapLanguages(text: string): string {
  return text
    .split("\n")
    .map((row) => {
      const bar = row.indexOf("|");
      if (bar < 0) return row;
      const before = row.slice(0, bar).trim();
      const after = row.slice(bar + 1).trim();
      return before !== "" && after !== "" ? `${after} | ${before}` : row;
    })
    .join("\n");
}

const isBlank = (row: string) => row.trim() === "";

// Adds (on) or removes (off) the blank row before the n-th non-blank row.
export function toggleVerseBreakInText(text: string, n: number, on: boolean): string {
  const rows = text.split("\n");
  let seen = -1;
  const at = rows.findIndex((row) => !isBlank(row) && ++seen === n);
  if (at < 0) return text;
  const hasBreak = at > 0 && isBlank(rows[at - 1]);
  if (hasBreak === on) return text;
  if (on) return [...rows.slice(0, at), "", ...rows.slice(at)].join("\n");
  let from = at;
  while (from > 0 && isBlank(rows[from - 1])) from--;
  return [...rows.slice(0, from), ...rows.slice(at)].join("\n");
}
