import { describe, expect, test } from "vitest";
import {
  alphaPercent,
  aspectIconSize,
  parseRgba,
  readCountdownField,
  readPercentField,
  storeIntroDuration,
  storeIntroTitleSize,
  storeVisibleLines,
  toRgba,
} from "../../../../page/render/style/styleValues";

describe("shadow colour texts", () => {
  test.each([
    ["rgba(0, 0, 0, 0.85)", "#000000", 0.85],
    ["rgb(255,128,7)", "#ff8007", 1],
    ["rgba( 18 , 52 ,86 , .5 )", "#123456", 0.5],
    ["rgba(10, 20, 30)", "#0a141e", 1],
    ["rgba(300, 0, 0, 1)", "#ff0000", 1],
    ["#ff0000", "#000000", 1],
    ["rgba(1, 2)", "#000000", 1],
    ["hsl(0, 0%, 0%)", "#000000", 1],
    ["rgba(-1, 0, 0, 1)", "#000000", 1],
    ["", "#000000", 1],
  ])("parseRgba(%j) gives %s at alpha %d", (text, hex, alpha) => {
    expect(parseRgba(text)).toEqual({ hex, alpha });
  });

  test.each([
    ["#000000", 0.4, "rgba(0, 0, 0, 0.4)"],
    ["#ff8007", 1, "rgba(255, 128, 7, 1)"],
    ["#FFFFFF", 0, "rgba(255, 255, 255, 0)"],
  ])("toRgba(%s, %d) is %s", (hex, alpha, text) => {
    expect(toRgba(hex, alpha)).toBe(text);
  });

  test("the transparency control shows whole percents and writes them back as alpha", () => {
    const { hex, alpha } = parseRgba("rgba(0, 0, 0, 0.85)");
    expect(alphaPercent(alpha)).toBe(85);
    expect(toRgba(hex, 40 / 100)).toBe("rgba(0, 0, 0, 0.4)");
    expect(alphaPercent(0.333)).toBe(33);
  });
});

describe("value rules of the style fields", () => {
  test.each([
    ["exit fade", readPercentField, "150", 100],
    ["exit fade", readPercentField, "abc", 0],
    ["exit fade", readPercentField, "-5", 0],
    ["exit fade", readPercentField, "42.9", 42],
    ["exit fade", readPercentField, "", 0],
    ["countdown", readCountdownField, "12", 12],
    ["countdown", readCountdownField, "3", 3],
    ["countdown", readCountdownField, "-2", 0],
    ["countdown", readCountdownField, "x", 0],
  ])("%s: typed %j stores %d", (_name, rule, text, stored) => {
    expect(rule(text)).toBe(stored);
  });

  test.each([
    ["visible lines", storeVisibleLines, 7.6, 8],
    ["visible lines", storeVisibleLines, 7.4, 7],
    ["intro duration", storeIntroDuration, -3, 0],
    ["intro duration", storeIntroDuration, 12, 12],
    ["title size", storeIntroTitleSize, 10, 24],
    ["title size", storeIntroTitleSize, 24, 24],
    ["title size", storeIntroTitleSize, 100, 100],
  ])("%s: %d stores %d", (_name, rule, value, stored) => {
    expect(rule(value)).toBe(stored);
  });

  test.each([
    [16 / 9, 22, 12.375],
    [1, 22, 22],
    [9 / 16, 12.375, 22],
  ])("the aspect icon of ratio %d is %d by %d", (ratio, width, height) => {
    expect(aspectIconSize(ratio)).toEqual({ width, height });
  });
});
