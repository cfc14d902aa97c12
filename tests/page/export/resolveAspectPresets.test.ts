// A hand-edited project's aspect preset that names a member every object inherits is not a preset.
import { expect, test } from "vitest";
import { type AspectStyle, nativeExportSize, resolveAspect } from "../../../page/export/frameSize";

test.each(["constructor", "toString", "__proto__", "hasOwnProperty", "valueOf"])(
  "the preset %s gives 16/9 and a 1920 × 1080 export",
  (aspectPreset) => {
    const style = { aspectPreset, customAspectW: 16, customAspectH: 9 } as unknown as AspectStyle;
    expect(resolveAspect(style)).toBe(16 / 9);
    expect(nativeExportSize(resolveAspect(style))).toEqual({ width: 1920, height: 1080 });
  },
);
