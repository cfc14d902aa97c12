import { describe, expect, test } from "vitest";
import {
  exitEffectState,
  findCurrentLine,
  fractionalLineIndex,
  holdLineInGap,
  layoutChangeKey,
  scheduleVisibleLines,
  scrollWindow,
} from "../../../page/render/scheduler";
import { line, style } from "./fixtures";

// Two verses; exit time at 20 % is 0.3 s for line 0 and 0.4 s for the others.
const verses = [
  line(10, 11.5, { verse: true }),
  line(16, 18),
  line(30, 32, { verse: true }),
  line(36, 38),
  line(40, null),
];

describe("findCurrentLine", () => {
  test.each([
    // mode, countdown, t, idx, active
    ["two-rows", 4, 6.0, 0, true], // a verse start comes in with its 4 s countdown
    ["two-rows", 4, 5.99, -1, false],
    ["one-row", 4, 6.0, 0, true],
    ["two-rows", 4, 11.5, 0, true], // still sung at its end
    ["two-rows", 4, 11.79, 0, true], // exiting for 0.3 s
    ["two-rows", 4, 11.81, -1, false], // two-rows has no look-ahead
    ["two-rows", 4, 14.0, 1, true], // 2 s lead-in inside a verse
    ["two-rows", 4, 13.99, -1, false],
    ["one-row", 4, 15.0, 1, true], // 1 s lead-in in the other modes
    ["one-row", 4, 14.99, 1, false], // look-ahead, drawn dim
    ["one-row", 4, 12.01, 1, false], // 3.99 s ahead
    ["one-row", 4, 12.0, -1, false], // exactly 4 s ahead is not shown
    ["multi-rows", 4, 12.01, 1, false],
    ["one-row", 0, 27, -1, false], // a verse start is never looked ahead to
    ["one-row", 4, 26, 2, true],
    ["scroll", 4, 38.3, 3, true], // exiting
    ["scroll", 4, 40.5, -1, false], // a line that starts but never ends neither is sung nor exits
    ["one-row", 4, 41, -1, false], // a line without an end time is never sung
  ] as const)("%s, countdown %d, t=%d -> %d", (mode, countdown, t, idx, isActive) => {
    expect(findCurrentLine(verses, t, mode, countdown, 20)).toEqual({ idx, isActive });
  });

  test("overlapping lines pick the lowest sung and the latest exiting index", () => {
    const lines = [line(1, 3), line(2, 4)];
    expect(findCurrentLine(lines, 2.5, "one-row", 0, 20).idx).toBe(0);
    const exits = [line(0, 5), line(1, 4.9)]; // exit windows 1 s and 0.78 s
    expect(findCurrentLine(exits, 5.2, "one-row", 0, 20).idx).toBe(1);
  });
});

describe("exitEffectState", () => {
  test.each([
    // anchor, duration, effect, t, alpha, dyPx
    [10, 2, "fade", 10, 1, 0], // not before the anchor has passed
    [10, 2, "fade", 11, 0.5, 0],
    [10, 2, "slide-out", 11, 0.5, -15],
    [10, 2, "slide-out", 15, 0, -30], // ends at the full distance
    [10, 2, "instant", 11, 1, 0],
    [10, 0, "fade", 11, 1, 0], // no exit time: no fade
    [null, 2, "fade", 11, 1, 0],
    [10, 2, "sparkle", 11, 0.5, 0], // an unknown effect fades
  ] as const)("anchor %s over %d s, %s at t=%d -> alpha %d, dy %d", (anchor, d, effect, t, alpha, dyPx) => {
    const state = exitEffectState(anchor, d, effect, t);
    expect(state.alpha).toBeCloseTo(alpha, 9);
    expect(state.dyPx).toBeCloseTo(dyPx, 9);
  });
});

describe("holdLineInGap", () => {
  test("holds the last finished line only while the next line of its verse is still to come", () => {
    const lines = [line(10, 11, { verse: true }), line(20, 21), line(40, 41, { verse: true })];
    const none = { idx: -1, isActive: false };
    expect(holdLineInGap(lines, none, 13)).toEqual({ idx: 0, isActive: true });
    expect(holdLineInGap(lines, none, 25)).toBe(none); // next is a verse start
    expect(holdLineInGap(lines, none, 5)).toBe(none);
    const sel = { idx: 1, isActive: false };
    expect(holdLineInGap(lines, sel, 13)).toBe(sel);
  });
});

describe("scheduleVisibleLines", () => {
  const slot = (lineIdx: number, row: number, topRatio: number, isActive: boolean, alpha = 1, dyPx = 0) => ({
    lineIdx,
    row,
    topRatio,
    isActive,
    alpha,
    dyPx,
  });

  test("two-rows shows the current line with the next waiting in full colours, rows by verse position", () => {
    const s = style({ layoutMode: "two-rows", row2OffsetX: 10, row1OffsetY: -5 });
    expect(scheduleVisibleLines(verses, s, 10.5)).toEqual([
      { ...slot(0, 0, 0.7222, true), offsetXRatio: 0, offsetYRatio: -0.05 },
      { ...slot(1, 1, 0.8333, true), offsetXRatio: 0.1, offsetYRatio: 0 },
    ]);
  });

  test("two-rows: a verse's last pair leaves together, fading over each line's own exit time", () => {
    const s = style({ layoutMode: "two-rows", exitEffect: "slide-out", rowSpacing: 2 });
    const out = scheduleVisibleLines(verses, s, 18.2);
    expect(out.map((o) => [o.lineIdx, o.row, o.topRatio])).toEqual([
      [0, 0, 0.7222],
      [1, 1, expect.closeTo(0.8533, 9)],
    ]);
    // Both anchored at line 1's end (18): line 0 fades over 0.3 s, line 1 over 0.4 s.
    expect(out[0].alpha).toBeCloseTo(1 / 3, 6);
    expect(out[0].dyPx).toBeCloseTo(-20, 6);
    expect(out[1].alpha).toBeCloseTo(0.5, 6);
    expect(out[1].dyPx).toBeCloseTo(-15, 6);
    // The preview re-keys on the shown ids and their anchors.
    expect(layoutChangeKey(verses, { idx: 1, isActive: true }, 18.2, "two-rows", 20, 0.1)).toBe(
      `${verses[0].id}|${verses[1].id}|18|18`,
    );
  });

  test("two-rows: the previous verse's last line stays on row 1 while its exit runs under a new verse", () => {
    const lines = [
      line(10, 12, { verse: true }),
      line(12.5, 14.5),
      line(14.6, 16, { verse: true }),
      line(16.5, 18),
    ];
    const s = style({ layoutMode: "two-rows" });
    const during = scheduleVisibleLines(lines, s, 14.7);
    expect(during.map((o) => [o.lineIdx, o.row, o.isActive])).toEqual([
      [2, 0, true],
      [1, 1, true],
    ]);
    expect(during[1].alpha).toBeCloseTo(1 - 0.2 / 0.4, 6);
    // Once line 1 has faded, the next line of the new verse waits on row 1.
    expect(scheduleVisibleLines(lines, s, 15).map((o) => o.lineIdx)).toEqual([2, 3]);
  });

  test("two-rows before anything is synced previews the first two lines dimmed", () => {
    const lines = [line(null, null), line(null, null), line(null, null)];
    const out = scheduleVisibleLines(lines, style({ layoutMode: "two-rows" }), 0);
    expect(out.map((o) => [o.lineIdx, o.row, o.isActive, o.alpha])).toEqual([
      [0, 0, false, 1],
      [1, 1, false, 1],
    ]);
    expect(scheduleVisibleLines([], style(), 0)).toEqual([]);
  });

  test("multi-rows keeps the exiting pair in its slots while the third pair of a verse is sung", () => {
    const lines = Array.from({ length: 6 }, (_, i) => line(10 + 2 * i, 11 + 2 * i, { verse: i === 0 }));
    const s = style({ layoutMode: "multi-rows", positionX: 5 });
    // Line 3 anchors at 18.1 (line 4 has sung 10 %) and fades for 0.2 s.
    const during = scheduleVisibleLines(lines, s, 18.2);
    expect(during.map((o) => [o.lineIdx, o.topRatio, o.isActive, o.offsetXRatio])).toEqual([
      [2, expect.closeTo(0.565, 9), true, 0.05],
      [3, expect.closeTo(0.695, 9), true, 0.05],
      [4, expect.closeTo(0.305, 9), true, 0.05],
      [5, expect.closeTo(0.435, 9), true, 0.05],
    ]);
    expect(during.map((o) => o.alpha)).toEqual([expect.closeTo(0.5, 6), expect.closeTo(0.5, 6), 1, 1]);
    expect(scheduleVisibleLines(lines, s, 18.31).map((o) => o.lineIdx)).toEqual([4, 5]);
    expect(layoutChangeKey(lines, { idx: 4, isActive: true }, 18.2, "multi-rows", 20, 0.1)).toBe(
      "2:18.1,3:18.1,4:21,5:21",
    );
  });

  test("scroll glides between lines in the gap and marks only the sung line active", () => {
    const lines = [line(10, 12), line(16, 18), line(20, 22)];
    const s = style({ layoutMode: "scroll", scrollVisibleLines: 7 });
    const gap = scheduleVisibleLines(lines, s, 14);
    expect(gap.map((o) => o.lineIdx)).toEqual([0, 1, 2]);
    expect(gap.map((o) => o.topRatio)).toEqual([
      expect.closeTo(0.43, 9),
      expect.closeTo(0.57, 9),
      expect.closeTo(0.71, 9),
    ]);
    expect(gap.every((o) => !o.isActive)).toBe(true);
    const sung = scheduleVisibleLines(lines, s, 11);
    expect(sung.map((o) => [o.lineIdx, o.isActive])).toEqual([
      [0, true],
      [1, false],
      [2, false],
    ]);
    expect(sung[0].topRatio).toBe(0.5);
  });

  test("one-row fades a finished line, then shows it again while its verse waits", () => {
    const lines = [line(10, 12, { verse: true }), line(20, 22)];
    const s = style({ layoutMode: "one-row", positionY: -10 });
    expect(scheduleVisibleLines(lines, s, 11)).toEqual([
      { ...slot(0, 0, 0.8056, true), offsetXRatio: 0, offsetYRatio: -0.1 },
    ]);
    expect(scheduleVisibleLines(lines, s, 12.2)[0].alpha).toBeCloseTo(0.5, 6);
    expect(scheduleVisibleLines(lines, s, 13)).toEqual([
      { ...slot(0, 0, 0.8056, true), offsetXRatio: 0, offsetYRatio: -0.1 },
    ]);
    expect(scheduleVisibleLines(lines, s, 16.5)).toEqual([
      { ...slot(1, 0, 0.8056, false), offsetXRatio: 0, offsetYRatio: -0.1 },
    ]);
  });
});

describe("scroll helpers", () => {
  test.each([
    [2.0, 2, 10, { start: 2, end: 3 }],
    [1, 7, 3, { start: 0, end: 2 }],
    [0, 5, 0, { start: 0, end: -1 }],
    [9, 3, 10, { start: 7, end: 9 }],
    [0.5, 0, 4, { start: 1, end: 1 }], // at least one line; halves round up
  ])("scrollWindow(%d, %d, %d)", (centre, visible, count, expected) => {
    expect(scrollWindow(centre, visible, count)).toEqual(expected);
  });

  test("fractionalLineIndex rests on a sung line and glides across the gap, skipping unsynced lines", () => {
    const lines = [line(10, 12), line(null, null), line(16, 18)];
    expect(fractionalLineIndex(lines, 5)).toBe(0);
    expect(fractionalLineIndex(lines, 11)).toBe(0);
    expect(fractionalLineIndex(lines, 14)).toBe(1);
    expect(fractionalLineIndex(lines, 17)).toBe(2);
    expect(fractionalLineIndex([], 3)).toBe(0);
  });
});
