// Which lyric lines are on screen at a time t, on which row, in which state and with which exit fade.
import type { LyricsLine } from "../editor/lyrics/types";
import type { StyleConfig } from "./styleConfig";

export const designWidth = 1280;

export function designHeightFor(aspect: number): number {
  return Number.isFinite(aspect) && aspect > 0 ? designWidth / aspect : 720;
}

export interface LineSelection {
  idx: number;
  isActive: boolean;
}

export interface ExitState {
  alpha: number;
  dyPx: number;
}

export interface LineSlot {
  lineIdx: number;
  row: number;
  topRatio: number;
  isActive: boolean;
  alpha: number;
  dyPx: number;
  offsetXRatio: number;
  offsetYRatio: number;
}

const LOOK_AHEAD_SEC = 4;
const SLIDE_OUT_UNITS = 30;
const NONE: LineSelection = { idx: -1, isActive: false };

type Line = LyricsLine | undefined;

export function isSynced(line: Line): line is LyricsLine & { startTime: number } {
  return line !== undefined && line.startTime !== null;
}

function isVerseStartAt(lines: readonly LyricsLine[], i: number): boolean {
  return i === 0 || lines[i]?.isVerseStart === true;
}

export function verseStartOf(lines: readonly LyricsLine[], i: number): number {
  let k = i;
  while (k > 0 && !lines[k]?.isVerseStart) k--;
  return Math.max(0, k);
}

export function rowOfLine(lines: readonly LyricsLine[], i: number): number {
  return (i - verseStartOf(lines, i)) % 2;
}

export function exitDuration(line: Line, exitFadePercent: number): number {
  if (!line || line.startTime === null || line.endTime === null) return 0;
  return Math.max(0, ((line.endTime - line.startTime) * exitFadePercent) / 100);
}

// When a finished line starts to leave: held until the next line of its verse has sung the fraction h.
export function exitAnchor(lines: readonly LyricsLine[], i: number, h: number): number | null {
  const line = lines[i];
  if (!line || line.endTime === null) return null;
  const next = lines[i + 1];
  if (next && next.startTime !== null && next.endTime !== null && !isVerseStartAt(lines, i + 1)) {
    return Math.max(line.endTime, next.startTime + (next.endTime - next.startTime) * h);
  }
  return line.endTime;
}

export function exitEffectState(anchor: number | null, d: number, effect: string, t: number): ExitState {
  if (effect === "instant" || d <= 0 || anchor === null || t <= anchor) return { alpha: 1, dyPx: 0 };
  const a = Math.min(1, (t - anchor) / d);
  return { alpha: 1 - a, dyPx: effect === "slide-out" ? -SLIDE_OUT_UNITS * a : 0 };
}

export function exitEffectOfLine(line: LyricsLine, style: StyleConfig, t: number): ExitState {
  return exitEffectState(line.endTime, exitDuration(line, style.exitFadePercent), style.exitEffect, t);
}

export function findCurrentLine(
  lines: readonly LyricsLine[],
  t: number,
  mode: string,
  countdownDuration: number,
  exitFadePercent: number,
): LineSelection {
  const leadIn = mode === "two-rows" ? 2 : 1;
  // Sung: both times set and t inside them.
  for (let i = 0; i < lines.length; i++) {
    const { startTime: s, endTime: e } = lines[i];
    if (s !== null && e !== null && s <= t && t <= e) return { idx: i, isActive: true };
  }
  // Exiting: the latest line still inside its exit time.
  for (let i = lines.length - 1; i >= 0; i--) {
    const e = lines[i].endTime;
    if (e !== null && t > e && t - e <= exitDuration(lines[i], exitFadePercent))
      return { idx: i, isActive: true };
  }
  // Lead-in: a verse's first line comes in together with its countdown.
  for (let i = 0; i < lines.length; i++) {
    const s = lines[i].startTime;
    if (s === null || s <= t) continue;
    const window = isVerseStartAt(lines, i) ? Math.max(leadIn, countdownDuration) : leadIn;
    if (s - t <= window) return { idx: i, isActive: true };
  }
  // Look-ahead: the next line inside a verse is shown dimmed.
  if (mode !== "two-rows") {
    const i = lines.findIndex((line) => line.startTime !== null && line.startTime > t);
    if (i > 0 && !lines[i].isVerseStart && (lines[i].startTime as number) - t < LOOK_AHEAD_SEC) {
      return { idx: i, isActive: false };
    }
  }
  return NONE;
}

// Inside a verse the last finished line stays current until the next line is picked up.
export function holdLineInGap(lines: readonly LyricsLine[], sel: LineSelection, t: number): LineSelection {
  if (sel.idx !== -1) return sel;
  let n = -1;
  for (let i = 0; i < lines.length; i++) {
    const e = lines[i].endTime;
    if (e !== null && e < t) n = i;
  }
  if (n === -1) return sel;
  const next = lines[n + 1];
  if (isSynced(next) && !isVerseStartAt(lines, n + 1)) return { idx: n, isActive: true };
  return sel;
}

export interface TwoRowPair {
  line1: LyricsLine | null;
  line2: LyricsLine | null;
  exit1: number | null;
  exit2: number | null;
}

export function twoRowPair(
  lines: readonly LyricsLine[],
  sel: LineSelection,
  t: number,
  exitFadePercent: number,
  h: number,
): TwoRowPair {
  if (sel.idx === -1) {
    if (lines.some((line) => isSynced(line))) return { line1: null, line2: null, exit1: null, exit2: null };
    return { line1: lines[0] ?? null, line2: lines[1] ?? null, exit1: null, exit2: null };
  }
  const idx = sel.idx;
  const cur = lines[idx];
  const prev: Line = lines[idx - 1];
  const next: Line = lines[idx + 1];
  const nextContinues = isSynced(next) && !isVerseStartAt(lines, idx + 1);
  const prevAnchor = prev && nextContinues ? exitAnchor(lines, idx - 1, h) : null;
  const prevExiting = prevAnchor !== null && t < prevAnchor + exitDuration(prev, exitFadePercent);
  const curExit = nextContinues ? null : exitAnchor(lines, idx, h);
  let other: LyricsLine | null = null;
  let otherExit: number | null = null;
  if (prevExiting) {
    other = prev as LyricsLine;
    otherExit = prevAnchor;
  } else if (nextContinues) {
    other = next as LyricsLine;
  } else if (rowOfLine(lines, idx) === 1) {
    // The pair leaves together.
    other = prev ?? null;
    otherExit = curExit;
  }
  if (rowOfLine(lines, idx) === 0) return { line1: cur, exit1: curExit, line2: other, exit2: otherExit };
  return { line1: other, exit1: otherExit, line2: cur, exit2: curExit };
}

export interface MultiRowEntry {
  idx: number;
  line: LyricsLine;
  slot: number;
  exitAnchor: number | null;
}

export function multiRowSlots(
  lines: readonly LyricsLine[],
  sel: LineSelection,
  t: number,
  exitFadePercent: number,
  h: number,
): MultiRowEntry[] {
  if (sel.idx === -1) return [];
  const idx = sel.idx;
  const vs = verseStartOf(lines, idx);
  const s = idx - ((idx - vs) % 2);
  const c = s + 1 < lines.length && !isVerseStartAt(lines, s + 1) ? s + 1 : s;
  const pairAnchor = exitAnchor(lines, c, h);
  let first = s;
  let f = -1;
  let prevAnchor: number | null = null;
  if (s - 2 >= vs) {
    f = s - 1;
    prevAnchor = exitAnchor(lines, f, h);
    if (prevAnchor !== null && t < prevAnchor + exitDuration(lines[f], exitFadePercent)) first = s - 2;
  }
  const out: MultiRowEntry[] = [];
  for (let i = first; i < lines.length && out.length < 4; i++) {
    const line = lines[i];
    if (!isSynced(line)) break;
    if (i > idx && isVerseStartAt(lines, i)) break;
    const anchor = i >= s && i <= c ? pairAnchor : i <= f ? prevAnchor : null;
    out.push({ idx: i, line, slot: (i - vs) % 4, exitAnchor: anchor });
  }
  return out;
}

// The scroll rests on a line while it is sung and glides to the next during the gap.
export function fractionalLineIndex(lines: readonly LyricsLine[], t: number): number {
  const synced: { index: number; start: number; end: number | null }[] = [];
  lines.forEach((line, index) => {
    if (line.startTime !== null) synced.push({ index, start: line.startTime, end: line.endTime });
  });
  if (synced.length === 0) return 0;
  if (t <= synced[0].start) return synced[0].index;
  for (let k = 0; k + 1 < synced.length; k++) {
    const a = synced[k];
    const b = synced[k + 1];
    if (!(a.start <= t && t < b.start)) continue;
    const hold = a.end !== null && a.end > a.start ? a.end : a.start;
    if (t <= hold || b.start <= hold) return a.index;
    return a.index + ((t - hold) / (b.start - hold)) * (b.index - a.index);
  }
  return synced[synced.length - 1].index;
}

export function scrollWindow(centre: number, visible: number, count: number): { start: number; end: number } {
  if (count <= 0) return { start: 0, end: -1 };
  const nearest = (v: number) => Math.floor(v + 0.5);
  const n = Math.max(1, Math.min(count, nearest(visible)));
  const start = Math.min(Math.max(nearest(centre - (n - 1) / 2), 0), count - n);
  return { start, end: start + n - 1 };
}

export function rowOffsets(style: StyleConfig, row: number): { x: number; y: number } {
  if (style.layoutMode === "two-rows") {
    return row === 0
      ? { x: style.row1OffsetX / 100, y: style.row1OffsetY / 100 }
      : { x: style.row2OffsetX / 100, y: style.row2OffsetY / 100 };
  }
  return { x: style.positionX / 100, y: style.positionY / 100 };
}

export function slotOffsets(style: StyleConfig, row: number): { offsetXRatio: number; offsetYRatio: number } {
  const { x, y } = rowOffsets(style, row);
  return { offsetXRatio: x, offsetYRatio: y };
}

export function scheduleVisibleLines(
  lines: readonly LyricsLine[],
  style: StyleConfig,
  t: number,
): LineSlot[] {
  if (lines.length === 0) return [];
  const sel = findCurrentLine(lines, t, style.layoutMode, style.countdownDuration, style.exitFadePercent);
  const held = holdLineInGap(lines, sel, t);
  const h = style.exitHandoverPercent / 100;
  const fade = style.exitFadePercent;
  switch (style.layoutMode) {
    case "two-rows": {
      const pair = twoRowPair(lines, held, t, fade, h);
      const out: LineSlot[] = [];
      const rows = [
        { line: pair.line1, exit: pair.exit1, topRatio: 0.7222 },
        { line: pair.line2, exit: pair.exit2, topRatio: 0.8333 + style.rowSpacing / 100 },
      ];
      rows.forEach(({ line, exit, topRatio }, row) => {
        if (!line) return;
        const state = exitEffectState(exit, exitDuration(line, fade), style.exitEffect, t);
        out.push({
          lineIdx: lines.indexOf(line),
          row,
          topRatio,
          isActive: isSynced(line),
          alpha: state.alpha,
          dyPx: state.dyPx,
          ...slotOffsets(style, row),
        });
      });
      return out;
    }
    case "multi-rows": {
      const p = 0.13 + style.rowSpacing / 100;
      return multiRowSlots(lines, held, t, fade, h).map((entry) => {
        const state = exitEffectState(entry.exitAnchor, exitDuration(entry.line, fade), style.exitEffect, t);
        return {
          lineIdx: entry.idx,
          row: 0,
          topRatio: 0.5 - 1.5 * p + entry.slot * p,
          isActive: isSynced(entry.line),
          alpha: state.alpha,
          dyPx: state.dyPx,
          ...slotOffsets(style, 0),
        };
      });
    }
    case "scroll": {
      const p = 0.14 + style.rowSpacing / 100;
      const f = fractionalLineIndex(lines, t);
      const win = scrollWindow(f, style.scrollVisibleLines, lines.length);
      const out: LineSlot[] = [];
      for (let i = win.start; i <= win.end; i++) {
        if (!isSynced(lines[i])) continue;
        out.push({
          lineIdx: i,
          row: 0,
          topRatio: 0.5 + (i - f) * p,
          isActive: i === sel.idx && sel.isActive,
          alpha: 1,
          dyPx: 0,
          ...slotOffsets(style, 0),
        });
      }
      return out;
    }
    default: {
      if (held.idx === -1) return [];
      const line = lines[held.idx];
      const state = held !== sel ? { alpha: 1, dyPx: 0 } : exitEffectOfLine(line, style, t);
      return [
        {
          lineIdx: held.idx,
          row: 0,
          topRatio: 0.8056,
          isActive: held.isActive,
          alpha: state.alpha,
          dyPx: state.dyPx,
          ...slotOffsets(style, 0),
        },
      ];
    }
  }
}

// Changes exactly when the set of shown lines or their exit anchors change (the preview re-keys on it).
export function layoutChangeKey(
  lines: readonly LyricsLine[],
  sel: LineSelection,
  t: number,
  mode: string,
  exitFadePercent: number,
  h: number,
): string {
  const text = (v: string | number | null | undefined) => (v === null || v === undefined ? "" : String(v));
  if (mode === "two-rows") {
    const pair = twoRowPair(lines, sel, t, exitFadePercent, h);
    return [pair.line1?.id, pair.line2?.id, pair.exit1, pair.exit2].map(text).join("|");
  }
  if (mode === "multi-rows") {
    return multiRowSlots(lines, sel, t, exitFadePercent, h)
      .map((entry) => `${entry.idx}:${text(entry.exitAnchor)}`)
      .join(",");
  }
  return "";
}
