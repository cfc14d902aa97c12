// The timeline's pure rules: follow, zoom, waveform ranges, ticks, the track menu, lane drags and the marquee.
import { describe, expect, it } from "vitest";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import { followState, followStep } from "../../../../page/editor/timeline/follow";
import {
  bandBounds,
  blockBounds,
  findActiveBlock,
  groupDragRange,
  type LineGroup,
  lineGroups,
  linesInRect,
  moveBlock,
  moveBoundary,
  rectsOverlap,
  resizeEnd,
  resizeStart,
} from "../../../../page/editor/timeline/laneGeometry";
import { gridBackground } from "../../../../page/editor/timeline/TimeGrid";
import { timelineDuration } from "../../../../page/editor/timeline/timelineDuration";
import { canTrimEnd, canTrimStart } from "../../../../page/editor/timeline/trackMenuRules";
import { rulerTicks, visiblePeakRange } from "../../../../page/editor/timeline/waveformGeometry";
import { clampZoom, scrollAfterZoom, scrollToCentre, wheelZoom } from "../../../../page/editor/timeline/zoom";

// A line of syllables given as [start, end] pairs (null for unsynced times); sealed when the last has an end.
function line(...times: [number | null, number | null][]): LyricsLine {
  const syllables = times.map(([startTime, endTime], k) => ({
    id: `s${k}`,
    text: `w${k}`,
    startTime,
    endTime,
  }));
  const starts = times.map(([s]) => s).filter((s): s is number => s !== null);
  const ends = times.map(([, e]) => e).filter((e): e is number => e !== null);
  return {
    id: `l${Math.random()}`,
    text: "",
    syllables,
    startTime: starts.length ? Math.min(...starts) : null,
    endTime: ends.length ? Math.max(...ends) : null,
    isVerseStart: false,
  };
}

describe("timeline duration", () => {
  it.each([
    ["nothing at all", [], 0, false, 0],
    ["lyrics ending at 10 s", [line([1, 10])], 0, false, 12],
    ["unsynced lyrics", [line([null, null])], 0, false, 0],
    ["media, whatever the lyrics", [line([1, 300])], 180, true, 180],
  ] as const)("%s", (_name, lines, media, hasTracks, expected) => {
    expect(timelineDuration(lines as unknown as LyricsLine[], media, hasTracks)).toBe(expected);
  });
});

describe("auto-follow", () => {
  it.each([
    // px, scroll, half
    [500, 0, 500, "locked"],
    [502, 0, 500, "locked"],
    [502.5, 0, 500, "ease"],
    [497.5, 0, 500, "hold"],
    [1200, 600, 500, "ease"],
  ] as const)("playhead at %s px, scroll %s, half view %s: %s", (px, scroll, half, mode) => {
    expect(followState(px, scroll, half)).toBe(mode);
  });

  it.each([
    ["hold waits while the playhead is left of the middle", "hold", 800, 400, 0.016, "hold", 400],
    ["hold locks once the playhead reaches the middle", "hold", 900, 400, 0.016, "locked", 400],
    ["hold pulls a scroll past the end back in", "hold", 800, 1200, 0.016, "hold", 1000],
    [
      "ease glides by at most 2.5 px on top of the playhead's movement",
      "ease",
      1500,
      400,
      0.016,
      "ease",
      405.7,
    ],
    ["ease takes at least 0.8 px", "ease", 910, 400, 0.016, "ease", 404],
    ["ease locks within 1.5 px of the target", "ease", 901, 400, 0.016, "locked", 401],
    ["locked keeps the playhead centred", "locked", 1234, 400, 0.016, "locked", 734],
    ["locked stops at the end", "locked", 2000, 400, 0.016, "locked", 1000],
  ] as const)("%s", (_name, mode, px, scroll, dt, nextMode, nextScroll) => {
    // Half view 500, zoom 200, max scroll 1000.
    const next = followStep(mode, { px, scroll, half: 500, max: 1000, dt, zoom: 200 });
    expect(next.mode).toBe(nextMode);
    expect(next.scroll).toBeCloseTo(nextScroll, 6);
  });
});

describe("zoom", () => {
  it.each([
    [10, 20],
    [200, 200],
    [400, 320],
  ])("%s px per second clamps to %s", (zoom, expected) => expect(clampZoom(zoom)).toBe(expected));

  it.each([
    ["up at the top changes nothing", 320, -100, null],
    ["down from 200 gives 180", 200, 100, 180],
    ["up from 200 gives 220", 200, -1, 220],
    ["down at the bottom changes nothing", 20, 100, null],
  ] as const)("wheel %s", (_name, zoom, deltaY, expected) => expect(wheelZoom(zoom, deltaY)).toBe(expected));

  it("keeps the playhead's screen position, within the scroll range", () => {
    // Playhead at 10 s, 300 px into the view at zoom 200 (scroll 1700); at 180 it stays 300 px in.
    expect(scrollAfterZoom(10, 200, 1700, 180, 5000)).toBe(1500);
    expect(scrollAfterZoom(1, 200, 0, 180, 5000)).toBe(0);
    expect(scrollAfterZoom(10, 200, 1700, 180, 1000)).toBe(1000);
  });

  it.each([
    ["near the start stays at 0", 1, 0],
    ["in the middle centres the time", 10, 1500],
    ["beyond the content's end scrolls to the maximum", 100, 3000],
  ] as const)("a seek %s", (_name, time, scroll) => {
    // View 1000 px wide, zoom 200, at most 3000 px of scroll.
    expect(scrollToCentre(time, 200, 1000, 3000)).toBe(scroll);
  });
});

describe("waveform", () => {
  const base = { count: 1000, dataDuration: 100, zoom: 100, scroll: 0, width: 1000, shift: 0 };

  it.each([
    ["an untrimmed track in view", { audibleStart: 0, audibleEnd: 100 }, { first: 0, last: 101, rate: 10 }],
    // Trimmed at 30 s: timeline 0..70 plays file 30..100; the view 0..10 s shows file 30..40 s.
    [
      "a start-trimmed track",
      { audibleStart: 0, audibleEnd: 70, shift: -30 },
      { first: 299, last: 401, rate: 10 },
    ],
    // End-trimmed at 4 s: nothing after 4 s is drawn.
    ["an end-trimmed track", { audibleStart: 0, audibleEnd: 4 }, { first: 0, last: 41, rate: 10 }],
    ["a view left of the audible window", { audibleStart: 20, audibleEnd: 50 }, null],
  ])("%s", (_name, window, expected) => {
    expect(visiblePeakRange({ ...base, ...window })).toEqual(expected);
  });

  it("labels every fifth second below 60 px per second and every second from 60", () => {
    const majors = (zoom: number) =>
      rulerTicks(12, zoom, 0, 600)
        .filter((t) => t.major)
        .map((t) => t.second);
    expect(majors(59)).toEqual([0, 5, 10]);
    expect(majors(60)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
    expect(rulerTicks(100, 100, 1000, 500).map((t) => t.second)).toEqual([9, 10, 11, 12, 13, 14, 15, 16]);
  });
});

describe("time grid", () => {
  // A block of five seconds from `start` at `left` (its fifth-second line): the page x of each line it draws.
  const lines = (start: number, last: number, zoom: number) => {
    const { left, width, background } = gridBackground(start, last, zoom);
    const weak = [...background.matchAll(/0\.025\) (\d+)px/g)].map((m) => left + Number(m[1]));
    return { lines: [left, ...weak], end: left + width };
  };
  it.each([
    ["whole pixels a second", 0, 240, 200, [0, 200, 400, 600, 800]],
    ["a fractional zoom, each line on its second's nearest pixel", 5, 240, 33.3, [167, 200, 233, 266, 300]],
    ["the last block stops at the song's last second", 240, 242, 10, [2400, 2410, 2420]],
    ["a block that is only its fifth-second line", 240, 240, 10, [2400]],
  ])("%s", (_name, start, last, zoom, expected) => {
    const { lines: drawn, end } = lines(start, last, zoom);
    expect(drawn).toEqual(expected);
    expect(end).toBe((expected.at(-1) as number) + 1);
  });
});

describe("track menu trims", () => {
  const track = { offset: 2, duration: 10 };
  it.each([
    [2, false, false],
    [2.4, true, false],
    [2.6, true, true],
    [11.4, true, true],
    [11.5, false, true],
    [12, false, false],
  ])("cursor %s s: trim start %s, trim end %s", (cursor, start, end) => {
    expect([canTrimStart(track, cursor), canTrimEnd(track, cursor)]).toEqual([start, end]);
  });
});

describe("lane drags", () => {
  // 0.9-1.0 | 1.0-1.2 | 1.25-1.4: a syllable of 1.000-1.200 between two neighbours.
  const words = line([0.5, 0.9], [1.0, 1.2], [1.25, 1.4]);
  const bounds = blockBounds(words, 1);

  it("bounds a block by its neighbours, or 0 and unbounded without them", () => {
    expect(bounds).toEqual({ low: 0.9, high: 1.25 });
    expect(blockBounds(line([1, 2]), 0)).toEqual({ low: 0, high: Number.POSITIVE_INFINITY });
    expect(blockBounds(line([1, 2], [null, null]), 0).high).toBe(Number.POSITIVE_INFINITY);
  });

  it.each([
    ["start far right stops at end - 0.05", () => resizeStart(1.0, 1.2, 5, bounds), 1.15],
    ["start far left stops at the previous end", () => resizeStart(1.0, 1.2, -5, bounds), 0.9],
    ["end far left stops at start + 0.05", () => resizeEnd(1.0, 1.2, -5, bounds), 1.05],
    ["end far right stops at the next start", () => resizeEnd(1.0, 1.2, 5, bounds), 1.25],
    ["boundary far left", () => moveBoundary(2.0, 2.5, 3.0, -5), 2.05],
    ["boundary far right", () => moveBoundary(2.0, 2.5, 3.0, 5), 2.95],
    ["boundary within its range", () => moveBoundary(2.0, 2.5, 3.0, 0.1), 2.6],
  ])("resize %s", (_name, run, expected) => {
    expect(run()).toBeCloseTo(expected, 10);
  });

  it("moves a block keeping its length, between its neighbours", () => {
    expect(moveBlock(1.0, 1.2, 1, bounds).map((t) => +t.toFixed(6))).toEqual([1.05, 1.25]);
    expect(moveBlock(1.0, 1.2, -1, bounds).map((t) => +t.toFixed(6))).toEqual([0.9, 1.1]);
  });

  // Lines 0..5 with groups at [1,2] [3,4] [5,6] [7,8] [9,10]; line 2 has no timed syllable.
  const lines = [line([1, 2]), line([3, 4]), line([null, null]), line([5, 6]), line([7, 8]), line([9, 10])];
  const groups: LineGroup[] = lineGroups(lines);

  it("lists groups of timed lines only, sealed when the line has an end", () => {
    expect(groups.map((g) => [g.lineIndex, g.start, g.end, g.sealed])).toEqual([
      [0, 1, 2, true],
      [1, 3, 4, true],
      [3, 5, 6, true],
      [4, 7, 8, true],
      [5, 9, 10, true],
    ]);
    expect(lineGroups([line([1, 2], [2, null])])[0]).toMatchObject({ start: 1, end: 2, sealed: true });
  });

  it.each([
    ["one row: between the neighbouring groups", 1, 2, { low: 4, high: 7 }],
    ["one row: the first group from 0", 1, 0, { low: 0, high: 3 }],
    ["two rows: only 0 bounds it", 2, 2, { low: 0, high: Number.POSITIVE_INFINITY }],
  ] as const)("a band drag, %s", (_name, rows, index, expected) => {
    expect(bandBounds(groups, index, rows)).toEqual(expected);
  });

  it.each([
    // Lines 3 and 5 selected, line 4 between them not: line 4 bounds both sides.
    ["one row, line 4 unselected between 3 and 5", [3, 5], 1, { lower: -1, upper: 1 }],
    ["two rows: only the first start bounds it", [3, 5], 2, { lower: -5, upper: Number.POSITIVE_INFINITY }],
    ["one row, a block of lines 3 to 5", [3, 4, 5], 1, { lower: -1, upper: Number.POSITIVE_INFINITY }],
    ["one row, the first line cannot go before 0", [0, 1], 1, { lower: -1, upper: 1 }],
  ] as const)("a group drag, %s", (_name, selected, rows, expected) => {
    expect(groupDragRange(groups, new Set(selected), rows)).toEqual(expected);
  });
});

describe("marquee and the active block", () => {
  it.each([
    ["overlapping", { x: 10, y: 10, width: 20, height: 20 }, true],
    ["touching at an edge", { x: 30, y: 0, width: 10, height: 10 }, false],
    ["apart", { x: 50, y: 50, width: 5, height: 5 }, false],
  ])("rectangles %s", (_name, other, expected) => {
    expect(rectsOverlap({ x: 0, y: 0, width: 30, height: 30 }, other)).toBe(expected);
  });

  it("selects the lines whose closed blocks the rectangle overlaps, in either row", () => {
    // Zoom 100: line 0 (row 0) blocks at x 100..200; line 1 (row 1, y 50..80) at x 300..400; line 2 open only.
    const lines = [line([1, 2]), line([3, 4]), line([5, null])];
    expect([...linesInRect(lines, { x: 150, y: 0, width: 200, height: 20 }, 100, 2)]).toEqual([0]);
    expect([...linesInRect(lines, { x: 150, y: 0, width: 200, height: 60 }, 100, 2)].sort()).toEqual([0, 1]);
    expect([...linesInRect(lines, { x: 450, y: 0, width: 200, height: 100 }, 100, 2)]).toEqual([]);
  });

  it("finds the block holding the clock, trying the last one and its successor first", () => {
    const spans = [
      { start: 0, end: 1 },
      { start: 1, end: 2 },
      { start: 3, end: 4 },
    ];
    expect(findActiveBlock(spans, 1.5, 1)).toBe(1);
    expect(findActiveBlock(spans, 3.5, 1)).toBe(2);
    expect(findActiveBlock(spans, 0.5, 2)).toBe(0);
    expect(findActiveBlock(spans, 2.5, 1)).toBe(-1);
  });
});
