// Output frame sizes: the style's aspect and the chosen resolution turned into an even pixel size.
import type { StyleConfig } from "../render/styleConfig";

export type ExportResolution = "auto" | "full-hd" | "2k" | "4k";
export type ResolutionPreset = Exclude<ExportResolution, "auto">;

export interface FrameSize {
  width: number;
  height: number;
}

export const exportResolutions: Record<ResolutionPreset, FrameSize> = {
  "full-hd": { width: 1920, height: 1080 },
  "2k": { width: 2560, height: 1440 },
  "4k": { width: 3840, height: 2160 },
};

const aspectPresets: Record<string, number> = { "16:9": 16 / 9, "4:3": 4 / 3, "1:1": 1, "9:16": 9 / 16 };

/** The style fields that decide the frame's aspect. */
export type AspectStyle = Pick<StyleConfig, "aspectPreset" | "customAspectW" | "customAspectH">;

export function resolveAspect(style: AspectStyle, mediaAspect?: number | null): number {
  if (style.aspectPreset === "source") return mediaAspect ?? 16 / 9;
  if (style.aspectPreset === "custom") {
    return style.customAspectW > 0 && style.customAspectH > 0
      ? style.customAspectW / style.customAspectH
      : 1280 / 720;
  }
  // Only the table's own presets: a hand-edited "constructor" or "toString" must not reach inherited members.
  return Object.hasOwn(aspectPresets, style.aspectPreset) ? aspectPresets[style.aspectPreset] : 16 / 9;
}

export function sizeForLongSide(aspect: number, longSide: number): FrameSize {
  return aspect >= 1
    ? { width: longSide, height: longSide / aspect }
    : { width: longSide * aspect, height: longSide };
}

/** Encoders need even dimensions; halves round up. */
export function evenPixels(x: number): number {
  return Math.round(x / 2) * 2;
}

export function fitResolutionPreset(aspect: number, preset: ResolutionPreset): FrameSize {
  const box = exportResolutions[preset];
  const [allowedW, allowedH] = aspect >= 1 ? [box.width, box.height] : [box.height, box.width];
  const { width, height } = sizeForLongSide(aspect, box.width);
  const s = Math.min(allowedW / width, allowedH / height);
  return { width: evenPixels(width * s), height: evenPixels(height * s) };
}

// The cap does not turn with the orientation: a tall output is limited to 2160 rows.
function capTo4k({ width, height }: FrameSize): FrameSize {
  const c = Math.min(3840 / width, 2160 / height, 1);
  return { width: evenPixels(width * c), height: evenPixels(height * c) };
}

export function nativeExportSize(
  aspect: number,
  sourceWidth?: number | null,
  sourceHeight?: number | null,
  resolution: ExportResolution = "auto",
): FrameSize {
  if (resolution !== "auto") return fitResolutionPreset(aspect, resolution);
  const longSide = sourceWidth && sourceHeight ? Math.max(sourceWidth, sourceHeight) : 1920;
  let { width, height } = sizeForLongSide(aspect, longSide);
  const floor = sizeForLongSide(aspect, 1920);
  const s = Math.min(width / floor.width, height / floor.height);
  if (s < 1) {
    width /= s;
    height /= s;
  }
  return capTo4k({ width, height });
}

export function webExportSize(aspect: number, resolution: ExportResolution = "auto"): FrameSize {
  if (resolution !== "auto") return fitResolutionPreset(aspect, resolution);
  return capTo4k(sizeForLongSide(aspect, 1920));
}
