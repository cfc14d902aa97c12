// What the waveform canvas draws: the peak bars of the visible part of a track's audible window, and
// the ruler's ticks.

export interface PeakRange {
  first: number;
  last: number;
  rate: number;
}

// The peak indices to draw for the view [scroll / zoom, (scroll + width) / zoom] cut to the audible window
// [offset, offset + duration]; source time 0 lies at timeline time `shift`. Null when nothing shows.
export function visiblePeakRange(args: {
  count: number;
  dataDuration: number;
  zoom: number;
  scroll: number;
  width: number;
  audibleStart: number;
  audibleEnd: number;
  shift: number;
}): PeakRange | null {
  const { count, dataDuration, zoom, scroll, width, audibleStart, audibleEnd, shift } = args;
  if (count === 0 || !(dataDuration > 0)) return null;
  const start = Math.max(scroll / zoom, audibleStart);
  const end = Math.min((scroll + width) / zoom, audibleEnd);
  if (!(end > start)) return null;
  const rate = count / dataDuration;
  const first = Math.max(0, Math.floor((start - shift) * rate) - 1);
  const last = Math.min(count - 1, Math.ceil((end - shift) * rate) + 1);
  if (last < first) return null;
  return { first, last, rate };
}

export interface Tick {
  second: number;
  x: number;
  major: boolean;
}

// Whole-second ticks over the view; every second is major from 60 px per second up, else every fifth.
export function rulerTicks(duration: number, zoom: number, scroll: number, width: number): Tick[] {
  const every = zoom >= 60 ? 1 : 5;
  const from = Math.max(0, Math.floor(scroll / zoom) - 1);
  const to = Math.min(duration, Math.ceil((scroll + width) / zoom) + 1);
  const ticks: Tick[] = [];
  for (let second = from; second <= to; second++) {
    ticks.push({ second, x: second * zoom - scroll, major: second % every === 0 });
  }
  return ticks;
}
