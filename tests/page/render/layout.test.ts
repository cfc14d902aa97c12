import { describe, expect, test } from "vitest";
import {
  buildSweepSegments,
  companionOffset,
  cssFontFamily,
  dropMeasureCache,
  fitLine,
  fitLineCached,
  measureLine,
  resolveAlignment,
  resolveBilingual,
  type SweepSegment,
  setLyricFont,
  sweepPosition,
  translationScaleOf,
} from "../../../page/render/layout";
import { fakeMeasureContext, line, style, syl } from "./fixtures";

describe("canvas font strings", () => {
  test.each([
    ["system-ui", false, "42px system-ui"],
    ["  ", false, "42px system-ui"],
    ["sans-serif", true, "bold 42px sans-serif"],
    ["Montserrat", true, 'bold 42px "Montserrat"'],
    ["Font (1)", false, '42px "Font (1)"'],
    ['My "Best" \\ Font', false, '42px "My \\"Best\\" \\\\ Font"'],
  ])("%s (bold %s) -> %s", (family, bold, expected) => {
    const ctx = fakeMeasureContext();
    setLyricFont(ctx, 42, family, bold);
    expect(ctx.font).toBe(expected);
  });

  test("a quoted family stays a single family", () => {
    expect(cssFontFamily("MiroLuneCustom-a, b")).toBe('"MiroLuneCustom-a, b"');
  });
});

describe("measuring and fitting", () => {
  test("syllable slots widen for ruby and are joined by one blank", () => {
    // 10 units a character at 42px: "ab" 20, ruby "xxxxxx" at 21px is 30, blank 10.
    const l = line(0, 1, { syllables: [syl("ab", 0, 1, "xxxxxx"), syl("cde", 1, 2), syl("f", 2, 3)] });
    const m = measureLine(fakeMeasureContext(), l, "system-ui", 42, false, false);
    expect(m.syllables).toEqual([
      { left: 0, right: 30, baseWidth: 20 },
      { left: 40, right: 70, baseWidth: 30 },
      { left: 80, right: 90, baseWidth: 10 },
    ]);
    expect(m.totalWidth).toBe(90);
  });

  test("a line too wide shrinks to the width but never below 0.6 of the size", () => {
    const long = line(0, 1, { text: "x".repeat(260) }); // 2600 units at 42
    const floored = fitLine(fakeMeasureContext(), long, style(), 1040);
    expect(floored.fontPx).toBeCloseTo(25.2, 9);
    expect(floored.totalWidth).toBeCloseTo(1560, 9);
    const shrunk = fitLine(fakeMeasureContext(), long, style(), 2080);
    expect(shrunk.fontPx).toBeCloseTo(33.6, 9);
    expect(shrunk.totalWidth).toBeCloseTo(2080, 9);
    expect(fitLine(fakeMeasureContext(), long, style(), 0).fontPx).toBe(42);
  });

  test("the fitted-line cache follows the style and is dropped when fonts load", () => {
    const ctx = fakeMeasureContext();
    const l = line(0, 1, { text: "hello" });
    const first = fitLineCached(ctx, l, style(), 1280);
    const calls = ctx.measured;
    expect(fitLineCached(ctx, l, style({ fillColor: "#ff0000" }), 1280)).toBe(first);
    expect(ctx.measured).toBe(calls);
    expect(fitLineCached(ctx, l, style({ bold: true }), 1280)).not.toBe(first);
    const bold = fitLineCached(ctx, l, style({ bold: true }), 1280);
    dropMeasureCache();
    expect(fitLineCached(ctx, l, style({ bold: true }), 1280)).not.toBe(bold);
  });
});

describe("sweep", () => {
  const measured = [
    { left: 0, right: 50, baseWidth: 50 },
    { left: 60, right: 100, baseWidth: 40 },
    { left: 110, right: 130, baseWidth: 20 },
  ];
  const syllables = [syl("a", 1, 1.5), syl("b", 2, 2.5), syl("c", 2.5, 2.5)];
  const segments = buildSweepSegments(syllables, measured, "sweep");

  test("segments hold between syllables and keep a zero-length syllable", () => {
    expect(segments).toEqual([
      { tStart: 1, tEnd: 1.5, xStart: 0, xEnd: 50, hold: false },
      { tStart: 1.5, tEnd: 2, xStart: 50, xEnd: 50, hold: true },
      { tStart: 2, tEnd: 2.5, xStart: 60, xEnd: 100, hold: false },
      { tStart: 2.5, tEnd: 2.5, xStart: 110, xEnd: 130, hold: false },
    ]);
  });

  test.each([
    [0.5, 0],
    [1, 0],
    [1.25, 25],
    [1.5, 50],
    [1.75, 50], // hold across the gap
    [2, 50], // the blank is uncovered once the next syllable is under way
    [2.25, 80],
    [2.5, 120], // the zero-length last syllable reveals all, clamped to the total
    [9, 120],
  ])("sweepPosition(%d) = %d", (t, x) => {
    expect(sweepPosition(t, segments, 120)).toBe(x);
  });

  test("the sweep stops at the first untimed syllable and overlaps resolve to the earlier syllable", () => {
    const partial = buildSweepSegments(
      [syl("a", 1, 2), syl("b", 2, null), syl("c", 3, 4)],
      measured,
      "sweep",
    );
    expect(partial).toHaveLength(1);
    expect(sweepPosition(3.5, partial, 130)).toBe(50);
    const overlap = buildSweepSegments([syl("a", 1, 2), syl("b", 1.5, 2.5)], measured, "sweep");
    expect(sweepPosition(1.8, overlap, 130)).toBeCloseTo(40, 9);
    const zeroMiddle: SweepSegment[] = [
      { tStart: 1, tEnd: 1, xStart: 10, xEnd: 20, hold: false },
      { tStart: 1, tEnd: 2, xStart: 30, xEnd: 40, hold: false },
    ];
    expect(sweepPosition(1, zeroMiddle, 100)).toBe(0);
    expect(sweepPosition(1.5, zeroMiddle, 100)).toBe(35);
    expect(sweepPosition(1, [{ tStart: 0, tEnd: 2, xStart: 10, xEnd: 10, hold: false }], 100)).toBe(10);
  });

  test("line and none highlight modes", () => {
    const whole = buildSweepSegments(syllables, measured, "line");
    expect(whole).toEqual([{ tStart: 1, tEnd: 1, xStart: 130, xEnd: 130, hold: true }]);
    expect(sweepPosition(1, whole, 130)).toBe(0);
    expect(sweepPosition(1.001, whole, 130)).toBe(130);
    expect(buildSweepSegments([syl("a", null, null)], measured, "line")).toEqual([]);
    expect(buildSweepSegments(syllables, measured, "none")).toEqual([]);
  });
});

describe("placement and bilingual helpers", () => {
  test.each([
    ["split", 0, "two-rows", "left"],
    ["split", 1, "two-rows", "right"],
    ["split", 1, "one-row", "center"],
    ["right", 0, "scroll", "right"],
  ])("resolveAlignment(%s, %d, %s) = %s", (alignment, row, mode, expected) => {
    expect(resolveAlignment(alignment, row, mode)).toBe(expected);
  });

  test("companion offset, scale and which text is drawn", () => {
    expect(companionOffset(42, 23.1, "above")).toBeCloseTo(-40.362, 9);
    expect(companionOffset(42, 23.1, "below")).toBeCloseTo(40.362, 9);
    expect([0, 0.1, 0.55, 2].map((k) => translationScaleOf(style({ translationScale: k })))).toEqual([
      0.3, 0.3, 0.55, 1,
    ]);
    const l = line(3, 5, { text: "hola", translation: "hello" });
    expect(resolveBilingual(l, style({ bilingualDisplay: "both" }))).toEqual({
      line: l,
      showCompanion: true,
    });
    const only = resolveBilingual(l, style({ bilingualDisplay: "translation" }));
    expect(only.showCompanion).toBe(false);
    expect(only.line.syllables.map((s) => [s.text, s.startTime, s.endTime])).toEqual([["hello", 3, 5]]);
    expect(resolveBilingual(l, style({ bilingualDisplay: "translation" })).line).toBe(only.line);
    const plain = line(3, 5);
    expect(resolveBilingual(plain, style({ bilingualDisplay: "translation" })).line).toBe(plain);
  });
});
