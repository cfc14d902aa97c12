import { describe, expect, test } from "vitest";
import { buildSweepSegments, type SweepSegment, sweepPosition } from "../../../../page/render/layout";
import {
  alignmentClasses,
  draggedOffsets,
  edgePad,
  rectOutside,
  scaleSegments,
  sweepClipStyle,
} from "../../../../page/render/preview/previewRules";

const V = (py: number) => `calc(-50% - ${py}px)`;

describe("sweep clip and mask", () => {
  // Line 200 px wide; outline 4 (2 each side), ink 1 left and 3 right, shadow padding 5 x 6 y.
  // L = 2 + 1 + 5 = 8, R = 2 + 3 + 5 = 10.
  test.each([
    ["nothing sung: shut, no mask", 0, 0, `inset(${V(6)} 200px ${V(6)} 0px)`, "none"],
    [
      "mid-sweep: open left past the ink, cut at x, edge fades over f",
      120,
      10,
      `inset(${V(6)} 80px ${V(6)} -8px)`,
      "linear-gradient(to right, #000 0px, #000 118px, transparent 128px)",
    ],
    [
      "sung width below the feather: the gradient starts at the line's left edge",
      2,
      3,
      `inset(${V(6)} 198px ${V(6)} -8px)`,
      "linear-gradient(to right, #000 0px, #000 8px, transparent 10px)",
    ],
    [
      "half a pixel short of the end counts as finished: open past ink, outline, shadow",
      199.5,
      10,
      `inset(${V(6)} -10px ${V(6)} -8px)`,
      "none",
    ],
    ["finished", 200, 0, `inset(${V(6)} -10px ${V(6)} -8px)`, "none"],
  ])("%s", (_name, x, f, clipPath, mask) => {
    const s = sweepClipStyle(x, 200, 4, 1, 3, 5, 6, f);
    expect(s.clipPath).toBe(clipPath);
    expect(s.mask).toBe(mask);
  });

  test("the mask is laid from L pixels left of the line so the left outline is not masked away", () => {
    const s = sweepClipStyle(120, 200, 4, 1, 3, 5, 6, 10);
    expect(s.maskPosition).toBe("-8px 0px");
    expect(s.maskSize).toBe("218px 100%");
  });

  test("a feather of 3 at scale 0.5 is a 3 px soft edge", () => {
    // featherPx(3) = 6 units, times s = 0.5.
    const s = sweepClipStyle(50, 100, 0, 0, 0, 0, 0, 6 * 0.5);
    expect(s.mask).toBe("linear-gradient(to right, #000 0px, #000 47px, transparent 50px)");
  });

  test('highlight mode "line" opens the overlay fully just after the first syllable starts', () => {
    const syllables = [
      { id: "a", text: "a", startTime: 1, endTime: 2 },
      { id: "b", text: "b", startTime: 2, endTime: 3 },
    ];
    const boxes = [
      { left: 0, right: 40, baseWidth: 40 },
      { left: 50, right: 90, baseWidth: 40 },
    ];
    const segs = buildSweepSegments(syllables, boxes, "line");
    expect(sweepClipStyle(sweepPosition(0.99, segs, 90), 90, 2, 0, 0, 0, 0, 0).clipPath).toBe(
      `inset(${V(0)} 90px ${V(0)} 0px)`,
    );
    expect(sweepClipStyle(sweepPosition(1.01, segs, 90), 90, 2, 0, 0, 0, 0, 0).clipPath).toBe(
      `inset(${V(0)} -1px ${V(0)} -1px)`,
    );
  });
});

describe("scaleSegments", () => {
  const segs: SweepSegment[] = [
    { tStart: 0, tEnd: 1, xStart: 0, xEnd: 50, hold: false },
    { tStart: 1, tEnd: 2, xStart: 50, xEnd: 50, hold: true },
    { tStart: 2, tEnd: 3, xStart: 60, xEnd: 100, hold: false },
  ];
  test.each([
    ["shrinks to the row's width", 100, 40, [0, 20, 20, 20, 24, 40]],
    ["stretches", 100, 250, [0, 125, 125, 125, 150, 250]],
    ["no measured width gives no segments", 0, 40, []],
    ["a negative width too", -5, 40, []],
  ])("%s", (_name, from, to, xs) => {
    const out = scaleSegments(segs, from, to);
    expect(out.flatMap((s) => [s.xStart, s.xEnd])).toEqual(xs);
    if (out.length)
      expect(out.map((s) => [s.tStart, s.tEnd, s.hold])).toEqual(segs.map((s) => [s.tStart, s.tEnd, s.hold]));
  });
});

describe("row alignment", () => {
  test.each([
    ["left", 0.5, "justify-start text-left", 60],
    ["right", 0.5, "justify-end text-right", 60],
    ["center", 0.5, "justify-center text-center", 0],
    ["center", 2, "justify-center text-center", 0],
    ["left", 2, "justify-start text-left", 240],
    ["anything else", 1, "justify-center text-center", 120],
  ])("%s at s = %s", (align, s, classes, pad) => {
    expect(alignmentClasses(align)).toBe(classes);
    expect(edgePad(align, s)).toBe(pad);
  });
});

describe("drag arithmetic", () => {
  test.each([
    ["64 px right at s = 0.5 adds 10", { x: 0, y: 0 }, 64, 0, 0.5, 720, { x: 10, y: 0 }],
    ["the value may pass 50", { x: 45, y: 0 }, 64, 0, 0.5, 720, { x: 55, y: 0 }],
    ["down 36 px of a 720-unit stage at s = 0.5 adds 10", { x: 0, y: -3 }, 0, 36, 0.5, 720, { x: 0, y: 7 }],
    ["a tall stage divides by its own height", { x: 0, y: 0 }, 0, 100, 0.5, 2275.56, { x: 0, y: 8.79 }],
    ["rounded to 2 decimals", { x: 1, y: 1 }, 1, -1, 0.37, 720, { x: 1.21, y: 0.62 }],
  ])("%s", (_name, start, dx, dy, s, H, expected) => {
    expect(draggedOffsets(start, dx, dy, s, H)).toEqual(expected);
  });

  test.each([
    [{ left: 0, top: 0, width: 100, height: 20 }, false],
    [{ left: -1, top: 0, width: 100, height: 20 }, true],
    [{ left: 550, top: 0, width: 100, height: 20 }, true],
    [{ left: 0, top: 345, width: 100, height: 20 }, true],
  ])("rectangle %o outside a 640 x 360 stage: %s", (rect, outside) => {
    expect(rectOutside(rect, { width: 640, height: 360 })).toBe(outside);
  });
});
