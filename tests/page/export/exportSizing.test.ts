import { expect, test } from "vitest";
import {
  type AspectStyle,
  type ExportResolution,
  evenPixels,
  fitResolutionPreset,
  nativeExportSize,
  resolveAspect,
  webExportSize,
} from "../../../page/export/frameSize";

// A record may carry a preset this build does not know (an edited or newer project file).
const aspect = (aspectPreset: string, customAspectW = 16, customAspectH = 9): AspectStyle => ({
  aspectPreset: aspectPreset as AspectStyle["aspectPreset"],
  customAspectW,
  customAspectH,
});

test.each([
  [aspect("source"), 1.5, 1.5],
  [aspect("source"), undefined, 16 / 9],
  [aspect("custom", 0, 9), undefined, 1280 / 720],
  [aspect("custom", 21, 9), 2, 21 / 9],
  [aspect("4:3"), 2, 4 / 3],
  [aspect("9:16"), undefined, 9 / 16],
  [aspect("1:1"), undefined, 1],
  [aspect("cinema"), undefined, 16 / 9],
])("resolveAspect %#", (style, media, expected) => {
  expect(resolveAspect(style, media)).toBe(expected);
});

test.each([
  [1214.9, 1214],
  [1215, 1216],
  [1216.4, 1216],
  [1, 2],
])("evenPixels(%s) = %s", (x, even) => {
  expect(evenPixels(x)).toBe(even);
});

// [aspect, source width, source height, resolution, width, height]
test.each<[number, number | null, number | null, ExportResolution, number, number]>([
  [16 / 9, null, null, "auto", 1920, 1080],
  [16 / 9, 1280, 720, "auto", 1920, 1080],
  [16 / 9, 3840, 2160, "auto", 3840, 2160],
  [16 / 9, 7680, 4320, "auto", 3840, 2160],
  [9 / 16, 2160, 3840, "auto", 1216, 2160],
  [9 / 16, null, null, "auto", 1080, 1920],
  [4 / 3, 0, 480, "auto", 1920, 1440],
  [21 / 9, 2560, 1080, "auto", 2560, 1098],
  [16 / 9, null, null, "full-hd", 1920, 1080],
  [4 / 3, null, null, "full-hd", 1440, 1080],
  [9 / 16, null, null, "4k", 2160, 3840],
  [1, 5000, 5000, "2k", 1440, 1440],
  [1, 5000, 5000, "auto", 2160, 2160],
])("nativeExportSize(%s, %s, %s, %s) = %s x %s", (a, w, h, resolution, width, height) => {
  expect(nativeExportSize(a, w, h, resolution)).toEqual({ width, height });
});

test.each<[number, ExportResolution, number, number]>([
  [16 / 9, "auto", 1920, 1080],
  [9 / 16, "auto", 1080, 1920],
  [1, "auto", 1920, 1920],
  [9 / 16, "2k", 1440, 2560],
])("webExportSize(%s, %s) = %s x %s", (a, resolution, width, height) => {
  expect(webExportSize(a, resolution)).toEqual({ width, height });
});

test("every auto size is even and within 3840 x 2160", () => {
  for (const a of [0.3, 9 / 16, 0.77, 1, 1.234, 4 / 3, 16 / 9, 2.39, 5]) {
    for (const [w, h] of [
      [null, null],
      [640, 360],
      [1919, 1081],
      [4096, 2160],
      [1080, 1920],
      [8000, 8000],
    ]) {
      const size = nativeExportSize(a, w, h);
      expect(size.width % 2, `${a} ${w}x${h}`).toBe(0);
      expect(size.height % 2).toBe(0);
      expect(size.width).toBeLessThanOrEqual(3840);
      expect(size.height).toBeLessThanOrEqual(2160);
    }
  }
});

test("fitResolutionPreset turns the box for a portrait aspect", () => {
  expect(fitResolutionPreset(9 / 16, "full-hd")).toEqual({ width: 1080, height: 1920 });
  expect(fitResolutionPreset(3 / 4, "2k")).toEqual({ width: 1440, height: 1920 });
});
