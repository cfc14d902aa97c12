import { describe, expect, it } from "vitest";
import { formatLineTime } from "../../../../page/editor/lyrics/panel/formatLineTime";
import { placeInWindow } from "../../../../page/editor/lyrics/panel/placeInWindow";

describe("formatLineTime", () => {
  it.each([
    [0, "0:00.0"],
    [5, "0:05.0"],
    [65.25, "1:05.3"],
    [59.96, "1:00.0"],
    [59.94, "0:59.9"],
    [600.04, "10:00.0"],
  ])("%s s shows as %s", (seconds, text) => {
    expect(formatLineTime(seconds)).toBe(text);
  });
});

describe("a menu opened at the pointer", () => {
  it.each([
    ["fits where it is", 100, 100, { left: 100, top: 100 }],
    ["is pushed back from the right and bottom edges", 950, 780, { left: 792, top: 692 }],
    ["stays 8 px from the top-left corner", 2, -5, { left: 8, top: 8 }],
  ])("%s", (_name, x, y, expected) => {
    // A 200 × 100 menu in a 1000 × 800 window.
    expect(placeInWindow(x, y, 200, 100, 1000, 800)).toEqual(expected);
  });
});
