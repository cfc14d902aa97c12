// The style record: every visual decision of a karaoke video, its defaults and the migration of older records.

export type HighlightMode = "sweep" | "line" | "none";
export type Alignment = "left" | "center" | "right" | "split";
export type LayoutMode = "one-row" | "two-rows" | "multi-rows" | "scroll";
export type BilingualDisplay = "primary" | "translation" | "both";
export type BgType = "color" | "image" | "video" | "visuals";
export type CountdownStyle = "none" | "numbers" | "dots";
export type ExitEffect = "instant" | "fade" | "slide-out";
export type AspectPreset = "source" | "16:9" | "4:3" | "1:1" | "9:16" | "custom";

// Sizes are design units (1/1280 of the frame width); offsets are percent of the frame's width or height.
// The record enforces no ranges: values outside the lists are kept and each consumer decides.
export interface StyleConfig {
  fontFamily: string;
  fontSize: number;
  fillColor: string;
  activeColor: string;
  strokeColor: string;
  strokeWidth: number;
  idleStrokeColor: string;
  idleStrokeWidth: number;
  bold: boolean;
  italic: boolean;
  uppercase: boolean;
  highlightMode: HighlightMode;
  sweepFeather: number;
  alignment: Alignment;
  layoutMode: LayoutMode;
  positionX: number;
  positionY: number;
  row1OffsetX: number;
  row1OffsetY: number;
  row2OffsetX: number;
  row2OffsetY: number;
  rowSpacing: number;
  scrollVisibleLines: number;
  bilingualDisplay: BilingualDisplay;
  translationPosition: "below" | "above";
  translationScale: number;
  bgType: BgType;
  bgColor: string;
  bgImage: string | null;
  bgImageName: string | null;
  bgVideo: string | null;
  bgBrightness: number;
  shadowColor: string;
  shadowBlur: number;
  shadowDirection: number;
  shadowOffset: number;
  idleShadowColor: string;
  idleShadowBlur: number;
  idleShadowDirection: number;
  idleShadowOffset: number;
  countdownDuration: number;
  countdownStyle: CountdownStyle;
  exitEffect: ExitEffect;
  exitFadePercent: number;
  exitHandoverPercent: number;
  aspectPreset: AspectPreset;
  customAspectW: number;
  customAspectH: number;
  introStyle: "none" | "center";
  introDuration: number;
  introTitleSize: number;
  introTitleColor: string;
  introSubColor: string;
  introBgColor: string;
  introBgOpacity: number;
}

export const defaultStyleConfig: Readonly<StyleConfig> = Object.freeze({
  fontFamily: "system-ui",
  fontSize: 42,
  fillColor: "#f7f9fa",
  activeColor: "#34d59a",
  strokeColor: "#090909",
  strokeWidth: 3,
  idleStrokeColor: "#090909",
  idleStrokeWidth: 3,
  bold: false,
  italic: false,
  uppercase: false,
  highlightMode: "sweep",
  sweepFeather: 3,
  alignment: "split",
  layoutMode: "two-rows",
  positionX: 0,
  positionY: 0,
  row1OffsetX: 0,
  row1OffsetY: 0,
  row2OffsetX: 0,
  row2OffsetY: 0,
  rowSpacing: 0,
  scrollVisibleLines: 7,
  bilingualDisplay: "primary",
  translationPosition: "below",
  translationScale: 0.55,
  bgType: "color",
  bgColor: "#090909",
  bgImage: null,
  bgImageName: null,
  bgVideo: null,
  bgBrightness: 100,
  shadowColor: "rgba(0, 0, 0, 1)",
  shadowBlur: 0,
  shadowDirection: 60,
  shadowOffset: 4,
  idleShadowColor: "rgba(0, 0, 0, 1)",
  idleShadowBlur: 0,
  idleShadowDirection: 60,
  idleShadowOffset: 4,
  countdownDuration: 4,
  countdownStyle: "dots",
  exitEffect: "fade",
  exitFadePercent: 20,
  exitHandoverPercent: 10,
  aspectPreset: "source",
  customAspectW: 16,
  customAspectH: 9,
  introStyle: "center",
  introDuration: 8,
  introTitleSize: 80,
  introTitleColor: "",
  introSubColor: "",
  introBgColor: "#000000",
  introBgOpacity: 70,
});

// A patch may carry keys of older records (such as `showTranslation`) or anything else; they ride along.
export type StylePatch = Partial<StyleConfig> & { showTranslation?: boolean; [key: string]: unknown };

export const legacyLayoutModes: Readonly<Record<string, LayoutMode>> = {
  "classic-2line": "two-rows",
  subtitles: "one-row",
  traditional: "one-row",
};

function isWholeRecord(patch: StylePatch): boolean {
  return ["fontFamily", "fontSize", "fillColor", "activeColor"].every((key) => key in patch);
}

// Brings a patch from any older version of the record up to date; the caller's object is left unchanged.
export function migrateStyleConfig(patch: StylePatch): StylePatch {
  let out: StylePatch = { ...patch };
  const whole = isWholeRecord(out);
  if (whole && !("sweepFeather" in out)) out = { ...out, sweepFeather: 3 };
  if (whole && !("idleStrokeColor" in out) && !("idleStrokeWidth" in out)) {
    // Records from before the idle and active outlines were separate: the old outline becomes the idle one,
    // and the active outline doubles to keep the old look of the sung part.
    out = {
      ...out,
      idleStrokeColor: out.strokeColor ?? "#090909",
      idleStrokeWidth: out.strokeWidth ?? 3,
      idleShadowColor: out.shadowColor ?? "rgba(0, 0, 0, 1)",
      idleShadowBlur: 0,
      idleShadowDirection: 90,
      idleShadowOffset: 0,
      shadowDirection: 90,
      shadowOffset: 2,
      strokeWidth: (out.strokeWidth ?? 3) * 2,
    };
  }
  if (typeof out.layoutMode === "string" && Object.hasOwn(legacyLayoutModes, out.layoutMode)) {
    out = { ...out, layoutMode: legacyLayoutModes[out.layoutMode] };
  }
  if ("showTranslation" in out && !("bilingualDisplay" in out)) {
    out = { ...out, bilingualDisplay: out.showTranslation === true ? "both" : "primary" };
  }
  return out;
}

// Width of the soft right edge of the sung part, in design units.
export function featherPx(sweepFeather: number): number {
  return Math.max(0, sweepFeather) * 2;
}

// Column weight of the in-page compositor's feathered edge.
export function featherRamp(edgeStart: number, x: number, width: number): number {
  return Math.min(1, Math.max(0, (x - edgeStart) / width));
}

export interface SampleBackground {
  id: string;
  url: string;
}

export const sampleBackgrounds: readonly SampleBackground[] = Array.from({ length: 12 }, (_, i) => ({
  id: `sample-${i + 1}`,
  url: `/sample_background/mirolune_background_${i + 1}.png`,
}));
