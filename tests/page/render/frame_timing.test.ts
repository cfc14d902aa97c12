import { describe, expect, test } from "vitest";
import { countdownBox, countdownState, countdownWidth, withAlpha } from "../../../page/render/countdown";
import { hasIntroText, introAlpha, introWindow } from "../../../page/render/intro";
import { line, style } from "./fixtures";

describe("countdownState", () => {
  const lines = [line(2, 3), line(10, 12, { verse: true }), line(13, 14)];
  test.each([
    [5.99, 0, -1],
    [6.0, 4, 1],
    [6.01, 4, 1],
    [7.0, 3, 1],
    [9.5, 1, 1],
    [10.0, 0, -1],
    [11, 0, -1], // a line inside the verse has no countdown
  ])("t=%d -> %d seconds for line %d", (t, secondsLeft, lineIdx) => {
    expect(countdownState(lines, style(), t)).toEqual({ secondsLeft, lineIdx });
  });

  test("line 0 counts as a verse start; style none or duration 0 turn it off", () => {
    expect(countdownState(lines, style(), 0)).toEqual({ secondsLeft: 2, lineIdx: 0 });
    expect(countdownState(lines, style({ countdownStyle: "none" }), 9)).toEqual({
      secondsLeft: 0,
      lineIdx: -1,
    });
    expect(countdownState(lines, style({ countdownDuration: 0 }), 9)).toEqual({
      secondsLeft: 0,
      lineIdx: -1,
    });
  });
});

test("a dots countdown's size and the sprite box around it", () => {
  // Four dots of 16 at a pitch of 32; the box leaves 4.8 around the lit dots' 17.6.
  const dots = style({ countdownStyle: "dots", countdownDuration: 4 });
  expect(countdownWidth(dots, 2)).toBe(112);
  const box = countdownBox(dots, 2, { x: 100, centerY: 50 });
  expect(box.left).toBeCloseTo(95.2, 9);
  expect(box.width).toBeCloseTo(121.6, 9);
  expect(box.height).toBeCloseTo(27.2, 9);
  expect(box.top).toBeCloseTo(36.4, 9);
});

describe("intro card timing", () => {
  test("the window ends before the first line and its countdown", () => {
    const first = (s: number) => [line(null, null), line(s, s + 1)];
    expect(introWindow(first(5), style())?.end).toBeCloseTo(0.7, 9);
    expect(introWindow(first(3), style())).toBeNull();
    expect(introWindow(first(5), style({ countdownStyle: "none" }))?.end).toBeCloseTo(4.7, 9);
    expect(introWindow([line(null, null)], style())).toEqual({ end: 8 });
    expect(introWindow([], style({ introStyle: "none" }))).toBeNull();
    expect(introWindow([], style({ introDuration: 0 }))).toBeNull();
  });

  test.each([
    [-0.01, 0],
    [0, 0],
    [0.175, 0.5],
    [0.35, 1],
    [0.525, 0.5],
    [0.7, 0],
  ])("a 0.7 s card at t=%d has alpha %d", (t, alpha) => {
    expect(introAlpha({ end: 0.7 }, t)).toBeCloseTo(alpha, 9);
  });

  test("long cards fade for 0.6 s at each end", () => {
    expect(introAlpha({ end: 8 }, 0.3)).toBeCloseTo(0.5, 9);
    expect(introAlpha({ end: 8 }, 4)).toBe(1);
    expect(introAlpha({ end: 8 }, 7.7)).toBeCloseTo(0.5, 9);
    expect(introAlpha(null, 1)).toBe(0);
  });

  test("intro text and colours with alpha", () => {
    expect(hasIntroText({ title: "  ", composer: "", note: "\n" })).toBe(false);
    expect(hasIntroText({ title: "", composer: "", note: " x" })).toBe(true);
    expect(withAlpha("#34D59A", 0.6)).toBe("rgba(52, 213, 154, 0.6)");
    expect(withAlpha(" 0a0B0c ", 1)).toBe("rgba(10, 11, 12, 1)");
    expect(withAlpha("red", 0.5)).toBe("rgba(52, 213, 154, 0.5)");
    expect(withAlpha("#12345", 0.5)).toBe("rgba(52, 213, 154, 0.5)");
    expect(withAlpha(null as never, 0.7)).toBe("rgba(52, 213, 154, 0.7)");
  });
});
