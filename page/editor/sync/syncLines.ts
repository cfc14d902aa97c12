// Pure line edits of keyboard sync. Each returns a new line list that shares the untouched lines.
import { deriveLineTimes } from "../lyrics/grammar";
import { MIN_SYLLABLE_SEC, roundTime } from "../lyrics/time";
import type { LyricsLine, Syllable } from "../lyrics/types";

// The start a released word gets when it was never pressed.
const UNPRESSED_START_LEAD_SEC = 0.1;

function withLine(lines: readonly LyricsLine[], l: number, line: LyricsLine): LyricsLine[] {
  const next = lines.slice();
  next[l] = line;
  return next;
}

function withSyllables(line: LyricsLine, change: (syllable: Syllable, k: number) => Syllable): LyricsLine {
  return { ...line, syllables: line.syllables.map(change) };
}

const untimed = (syllable: Syllable): Syllable =>
  syllable.startTime === null && syllable.endTime === null
    ? syllable
    : { ...syllable, startTime: null, endTime: null };

export function clearLineTimes(line: LyricsLine): LyricsLine {
  return { ...withSyllables(line, untimed), startTime: null, endTime: null };
}

// Line mode press: the row opens at t with its first syllable; the rest lose their times.
export function startLineSync(lines: readonly LyricsLine[], l: number, t: number): LyricsLine[] {
  const start = roundTime(t);
  const line = withSyllables(lines[l], (s, u) =>
    u === 0 ? { ...s, startTime: start, endTime: null } : { ...s, startTime: null, endTime: null },
  );
  return withLine(lines, l, { ...line, startTime: start, endTime: null });
}

// Line mode release: the syllables share the held time evenly, each at least the minimum length.
export function spreadLineEvenly(lines: readonly LyricsLine[], l: number, t: number): LyricsLine[] {
  const source = lines[l];
  const origin = source.startTime ?? roundTime(t) - MIN_SYLLABLE_SEC;
  const count = source.syllables.length;
  const end = Math.max(roundTime(t), origin + MIN_SYLLABLE_SEC * count);
  const step = (end - origin) / count;
  const line = withSyllables(source, (s, u) => ({
    ...s,
    startTime: roundTime(origin + step * u),
    endTime: roundTime(origin + step * (u + 1)),
  }));
  return withLine(lines, l, { ...line, startTime: origin, endTime: end });
}

// Word mode press on syllable k; answers the lines and the new syllable index.
export function stampWordStart(
  lines: readonly LyricsLine[],
  l: number,
  k: number,
  t: number,
): { lines: LyricsLine[]; syllableIndex: number } {
  const at = roundTime(t);
  const line = lines[l];
  const last = line.syllables.length - 1;
  if (k === 0 && line.syllables[0].startTime === null) {
    const opened = withSyllables(line, (s, u) => (u === 0 ? { ...s, startTime: at, endTime: null } : s));
    return { lines: withLine(lines, l, { ...opened, startTime: at }), syllableIndex: 0 };
  }
  if (k < last) {
    const moved = withSyllables(line, (s, u) => {
      if (u === k) return { ...s, endTime: at };
      if (u === k + 1) return { ...s, startTime: at, endTime: null };
      return s;
    });
    return { lines: withLine(lines, l, moved), syllableIndex: k + 1 };
  }
  // The last word pressed again starts over.
  const restarted = withSyllables(line, (s, u) => (u === k ? { ...s, startTime: at, endTime: null } : s));
  return { lines: withLine(lines, l, restarted), syllableIndex: k };
}

// Word mode release on the last syllable: it ends, and so does the line.
export function stampLastWordEnd(lines: readonly LyricsLine[], l: number, t: number): LyricsLine[] {
  const at = roundTime(t);
  const line = lines[l];
  const k = line.syllables.length - 1;
  const start = line.syllables[k].startTime ?? at - UNPRESSED_START_LEAD_SEC;
  const end = Math.max(at, start + MIN_SYLLABLE_SEC);
  const closed = withSyllables(line, (s, u) => (u === k ? { ...s, startTime: start, endTime: end } : s));
  return withLine(lines, l, { ...closed, endTime: end });
}

// Word mode close: the open word (the last one that has a start) ends at t, at least the minimum long.
export function closeOpenWord(lines: readonly LyricsLine[], l: number, t: number): LyricsLine[] {
  const line = lines[l];
  const k = line.syllables.findLastIndex((s) => s.startTime !== null);
  const open = line.syllables[k];
  const closed =
    k >= 0 && open.endTime === null && open.startTime !== null
      ? withSyllables(line, (s, u) =>
          u === k
            ? { ...s, endTime: roundTime(Math.max(t, (open.startTime as number) + MIN_SYLLABLE_SEC)) }
            : s,
        )
      : line;
  return withLine(lines, l, deriveLineTimes(closed));
}

export function clearLinesFrom(lines: readonly LyricsLine[], l: number): LyricsLine[] {
  return lines.map((line, i) => (i >= l ? clearLineTimes(line) : line));
}

export function clearAllTimes(lines: readonly LyricsLine[]): LyricsLine[] {
  return lines.map(clearLineTimes);
}

// Reopens syllable k of line l: k = 0 clears the whole line; otherwise syllable k keeps its start and
// everything after it loses its times.
export function reopenAt(lines: readonly LyricsLine[], l: number, k: number): LyricsLine[] {
  const line = lines[l];
  if (k === 0) return withLine(lines, l, clearLineTimes(line));
  const reopened = withSyllables(line, (s, u) => {
    if (u < k) return s;
    if (u === k) return { ...s, endTime: null };
    return untimed(s);
  });
  return withLine(lines, l, { ...reopened, endTime: null });
}
