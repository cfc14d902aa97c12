// The syllable lane's geometry and the bounds of its drags, as plain functions of lines and zoom.
import { MIN_SYLLABLE_SEC } from "../lyrics/time";
import type { LyricsLine } from "../lyrics/types";

export const ROW_HEIGHT_PX = 46;
export const BLOCK_TOP_PX = 4;
export const BLOCK_HEIGHT_PX = 30;
export const BAND_TOP_PX = 36;
export const BAND_HEIGHT_PX = 8;
// A band's pointer area reaches this far above it, over its line's blocks.
export const BAND_REACH_PX = 35;
export const LANE_PADDING_PX = 6;
// A press becomes a move or a marquee only this far from where it began.
export const DRAG_START_PX = 4;

export function rowOf(lineIndex: number, rowCount: number): number {
  return lineIndex % rowCount;
}

export function laneHeight(rowCount: number): number {
  return rowCount * ROW_HEIGHT_PX + LANE_PADDING_PX;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// A stamped syllable's block; an open one (no end) grows with the clock, at least 2 px wide.
export function blockRect(start: number, end: number | null, row: number, zoom: number, clock: number): Rect {
  const width = end === null ? Math.max(2, (clock - start) * zoom) : (end - start) * zoom;
  return { x: start * zoom, y: row * ROW_HEIGHT_PX + BLOCK_TOP_PX, width, height: BLOCK_HEIGHT_PX };
}

export interface LineGroup {
  lineIndex: number;
  start: number;
  end: number;
  sealed: boolean;
}

// Every line with at least one fully timed syllable, in line order.
export function lineGroups(lines: readonly LyricsLine[]): LineGroup[] {
  const groups: LineGroup[] = [];
  lines.forEach((line, lineIndex) => {
    const timed = line.syllables.filter((s) => s.startTime !== null && s.endTime !== null);
    if (timed.length === 0) return;
    groups.push({
      lineIndex,
      start: timed[0].startTime as number,
      end: timed[timed.length - 1].endTime as number,
      sealed: line.endTime !== null,
    });
  });
  return groups;
}

export function bandRect(start: number, end: number, row: number, zoom: number): Rect {
  return {
    x: start * zoom - 1,
    y: row * ROW_HEIGHT_PX + BAND_TOP_PX,
    width: (end - start) * zoom + 2,
    height: BAND_HEIGHT_PX,
  };
}

export interface Bounds {
  low: number;
  high: number;
}

// A block may reach back to the previous syllable's end and forward to the next one's start.
export function blockBounds(line: LyricsLine, k: number): Bounds {
  const previous = line.syllables[k - 1];
  const next = line.syllables[k + 1];
  return {
    low: previous?.endTime ?? 0,
    high: next?.startTime ?? Number.POSITIVE_INFINITY,
  };
}

// Resizing one end of a block [start, end] by `delta` seconds, keeping 0.05 s and the neighbours.
export function resizeStart(start: number, end: number, delta: number, bounds: Bounds): number {
  return Math.max(bounds.low, Math.min(end - MIN_SYLLABLE_SEC, start + delta));
}

export function resizeEnd(start: number, end: number, delta: number, bounds: Bounds): number {
  return Math.min(bounds.high, Math.max(start + MIN_SYLLABLE_SEC, end + delta));
}

// Moving a whole block keeps its length and stays between the neighbours.
export function moveBlock(start: number, end: number, delta: number, bounds: Bounds): [number, number] {
  const clamped = Math.min(Math.max(delta, bounds.low - start), bounds.high - end);
  const newStart = start + clamped;
  return [newStart, newStart + (end - start)];
}

// The boundary between two touching syllables [a, d] and [d, b] stays 0.05 s inside both.
export function moveBoundary(a: number, d: number, b: number, delta: number): number {
  return Math.min(b - MIN_SYLLABLE_SEC, Math.max(a + MIN_SYLLABLE_SEC, d + delta));
}

// Boundary handles: where a closed syllable starts exactly at the end of the previous timed one.
export function boundaryIndices(line: LyricsLine): number[] {
  const found: number[] = [];
  for (let k = 0; k + 1 < line.syllables.length; k++) {
    const a = line.syllables[k];
    const b = line.syllables[k + 1];
    if (a.startTime === null || a.endTime === null) continue;
    if (b.startTime === null || b.endTime === null) continue;
    if (b.startTime === a.endTime) found.push(k);
  }
  return found;
}

// How far one line's band may move: to 0 with two rows (lines may overlap), else between its neighbours.
export function bandBounds(groups: readonly LineGroup[], index: number, rowCount: number): Bounds {
  if (rowCount > 1) return { low: 0, high: Number.POSITIVE_INFINITY };
  return {
    low: index > 0 ? groups[index - 1].end : 0,
    high: index + 1 < groups.length ? groups[index + 1].start : Number.POSITIVE_INFINITY,
  };
}

// The span [S, E] over a line's fully timed syllables, or null when it has none.
export function lineSpan(line: LyricsLine): { start: number; end: number } | null {
  let start = Number.POSITIVE_INFINITY;
  let end = Number.NEGATIVE_INFINITY;
  for (const s of line.syllables) {
    if (s.startTime === null || s.endTime === null) continue;
    start = Math.min(start, s.startTime);
    end = Math.max(end, s.endTime);
  }
  return start <= end ? { start, end } : null;
}

// The range of a group drag's shift: no selected line before 0 and, with one row, no selected line past an
// unselected neighbour.
export function groupDragRange(
  groups: readonly LineGroup[],
  selected: ReadonlySet<number>,
  rowCount: number,
): { lower: number; upper: number } {
  const chosen = groups.filter((g) => selected.has(g.lineIndex));
  let lower = chosen.length > 0 ? -Math.min(...chosen.map((g) => g.start)) : 0;
  let upper = Number.POSITIVE_INFINITY;
  if (rowCount === 1) {
    groups.forEach((group, i) => {
      if (!selected.has(group.lineIndex)) return;
      const before = groups[i - 1];
      const after = groups[i + 1];
      if (before && !selected.has(before.lineIndex)) lower = Math.max(lower, before.end - group.start);
      if (after && !selected.has(after.lineIndex)) upper = Math.min(upper, after.start - group.end);
    });
  }
  return { lower, upper };
}

// Strict overlap of two rectangles (touching edges do not count).
export function rectsOverlap(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The lines with a closed block inside a marquee rectangle (lane coordinates).
export function linesInRect(
  lines: readonly LyricsLine[],
  rect: Rect,
  zoom: number,
  rowCount: number,
): Set<number> {
  const found = new Set<number>();
  lines.forEach((line, l) => {
    const row = rowOf(l, rowCount);
    for (const s of line.syllables) {
      if (s.startTime === null || s.endTime === null) continue;
      if (rectsOverlap(rect, blockRect(s.startTime, s.endTime, row, zoom, 0))) {
        found.add(l);
        return;
      }
    }
  });
  return found;
}

// The active block: the one holding time t, trying the last found and the one after it before a scan.
export function findActiveBlock(
  spans: readonly { start: number; end: number }[],
  t: number,
  last: number,
): number {
  const holds = (i: number) => i >= 0 && i < spans.length && spans[i].start <= t && t <= spans[i].end;
  if (holds(last)) return last;
  if (holds(last + 1)) return last + 1;
  return spans.findIndex((s) => s.start <= t && t <= s.end);
}
