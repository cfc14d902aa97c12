// The undo history's snapshots, and the two history-related helpers the media slice calls.
import type { MediaTrack } from "../../media/types";
import { roundTime } from "./time";
import type { LyricsLine, Syllable } from "./types";

export const HISTORY_LIMIT = 100;

export interface HistorySnapshot {
  lines: LyricsLine[];
  currentLineIndex: number;
  currentSyllableIndex: number;
  // Only in snapshots taken by a track trim or untrim.
  tracks?: MediaTrack[];
  // The track that trim or untrim changed; undo and redo restore its trim fields only.
  trackId?: string;
}

export function makeSnapshot(
  lines: LyricsLine[],
  currentLineIndex: number,
  currentSyllableIndex: number,
  tracks?: MediaTrack[],
  trackId?: string,
): HistorySnapshot {
  const snapshot: HistorySnapshot = { lines, currentLineIndex, currentSyllableIndex };
  if (tracks) snapshot.tracks = tracks;
  if (tracks && trackId !== undefined) snapshot.trackId = trackId;
  return snapshot;
}

const sameTrack = (a: MediaTrack, b: MediaTrack) =>
  (Object.keys(a) as (keyof MediaTrack)[]).every((key) => a[key] === b[key]) &&
  Object.keys(a).length === Object.keys(b).length;

// Undo or redo of a trim: the trimmed track (found by id; every saved track when the snapshot names none)
// gets back its offset, duration and originalOffset. Tracks added or removed since, volume, mute and the
// waveform stay as they are now. Returns the current list itself when nothing changes, and the saved list
// itself when the result equals it.
export function restoreTrimFields(
  current: MediaTrack[],
  saved: readonly MediaTrack[],
  trackId?: string,
): MediaTrack[] {
  let changed = false;
  const restored = current.map((track) => {
    const before = saved.find((s) => s.id === track.id);
    if (!before || (trackId !== undefined && track.id !== trackId)) return track;
    if (
      track.offset === before.offset &&
      track.duration === before.duration &&
      track.originalOffset === before.originalOffset
    ) {
      return track;
    }
    changed = true;
    const next = {
      ...track,
      offset: before.offset,
      duration: before.duration,
      originalOffset: before.originalOffset,
    };
    return sameTrack(next, before) ? before : next;
  });
  if (!changed) return current;
  const isSaved = restored.length === saved.length && restored.every((track, i) => track === saved[i]);
  return isSaved ? (saved as MediaTrack[]) : restored;
}

// Appends a snapshot, keeping the newest HISTORY_LIMIT.
export function pushSnapshot(
  stack: readonly HistorySnapshot[],
  snapshot: HistorySnapshot,
): HistorySnapshot[] {
  const kept = stack.length >= HISTORY_LIMIT ? stack.slice(stack.length - (HISTORY_LIMIT - 1)) : stack;
  return [...kept, snapshot];
}

// Strips the tracks from every snapshot, so that no undo brings back a revoked object URL.
// The same list comes back when no snapshot holds tracks.
export function dropTrackSnapshots(stack: HistorySnapshot[]): HistorySnapshot[] {
  if (!stack.some((s) => s.tracks)) return stack;
  return stack.map((s) => (s.tracks ? makeSnapshot(s.lines, s.currentLineIndex, s.currentSyllableIndex) : s));
}

const shifted = (time: number | null, shift: number) => (time === null ? null : roundTime(time + shift));

// Moves synced lyrics earlier by as much as they overrun a new media end, never before 0.
// Returns the very same list when nothing moves.
export function fitLyricsToMediaEnd(lines: LyricsLine[], mediaEnd: number): LyricsLine[] {
  let first: number | null = null;
  let last: number | null = null;
  for (const line of lines) {
    for (const s of line.syllables) {
      if (s.startTime === null) continue;
      const end = s.endTime ?? s.startTime;
      if (first === null || s.startTime < first) first = s.startTime;
      if (last === null || end > last) last = end;
    }
  }
  if (first === null || last === null || !(last > mediaEnd)) return lines;
  const shift = Math.max(mediaEnd - last, -first);
  if (shift === 0) return lines;
  return lines.map((line) => ({
    ...line,
    syllables: line.syllables.map(
      (s): Syllable => ({ ...s, startTime: shifted(s.startTime, shift), endTime: shifted(s.endTime, shift) }),
    ),
    startTime: shifted(line.startTime, shift),
    endTime: shifted(line.endTime, shift),
  }));
}
