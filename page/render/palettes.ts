// Colour presets: six sets of palettes, the rule that turns a palette into style fields, and matching back.
import type { StyleConfig } from "./styleConfig";

export interface PaletteColors {
  fillColor: string;
  activeColor: string;
  strokeColor: string;
  strokeWidth: number;
}

export interface Palette {
  nameKey: string;
  colors: PaletteColors;
  style?: Partial<StyleConfig>;
}

export type PaletteSetId = "recommend" | "classic" | "neon" | "pastel" | "bold" | "mono";

export interface PaletteSet {
  id: PaletteSetId;
  labelKey: string;
  palettes: readonly Palette[];
}

export const recommendBase: Readonly<Partial<StyleConfig>> = Object.freeze({
  fillColor: "#f7f9fa",
  strokeColor: "#090909",
  strokeWidth: 3,
  idleStrokeColor: "#090909",
  idleStrokeWidth: 3,
  shadowColor: "rgba(0, 0, 0, 1)",
  shadowBlur: 0,
  shadowDirection: 60,
  shadowOffset: 4,
  idleShadowColor: "rgba(0, 0, 0, 1)",
  idleShadowBlur: 0,
  idleShadowDirection: 60,
  idleShadowOffset: 4,
  highlightMode: "sweep",
  sweepFeather: 3,
  bold: false,
  italic: false,
  uppercase: false,
});

export function makeRecommendPalette(
  nameKey: string,
  colors: PaletteColors,
  overrides: Partial<StyleConfig> = {},
): Palette {
  return {
    nameKey,
    colors,
    style: {
      ...recommendBase,
      ...colors,
      idleStrokeColor: colors.strokeColor,
      idleStrokeWidth: colors.strokeWidth,
      ...overrides,
    },
  };
}

function colours(
  fillColor: string,
  activeColor: string,
  strokeColor: string,
  strokeWidth: number,
): PaletteColors {
  return { fillColor, activeColor, strokeColor, strokeWidth };
}

function shadows(
  color: string,
  blur: number,
  direction: number,
  offset: number,
  idleColor: string,
  idleBlur: number,
  idleOffset: number,
): Partial<StyleConfig> {
  return {
    shadowColor: color,
    shadowBlur: blur,
    shadowDirection: direction,
    shadowOffset: offset,
    idleShadowColor: idleColor,
    idleShadowBlur: idleBlur,
    idleShadowDirection: direction,
    idleShadowOffset: idleOffset,
  };
}

const rk = (name: string) => `styleConfigurator.palettes.${name}`;

// In the recommend set the active outline differs from the idle one, so both are spelled out.
const recommend: Palette[] = [
  makeRecommendPalette(rk("recommendedBlue"), colours("#f7f9fa", "#0000ff", "#000000", 3), {
    strokeColor: "#ffffff",
  }),
  makeRecommendPalette(rk("recommendedRed"), colours("#f7f9fa", "#ff0000", "#000000", 3), {
    strokeColor: "#ffffff",
  }),
  makeRecommendPalette(rk("recommendedMint"), colours("#ffffff", "#34d59a", "#071a13", 3), {
    bold: true,
    sweepFeather: 4,
    ...shadows("rgba(0, 0, 0, 0.85)", 3, 90, 4, "rgba(0, 0, 0, 0.65)", 2, 3),
  }),
  makeRecommendPalette(rk("recommendedYellow"), colours("#ffffff", "#ffd400", "#000000", 3), {
    strokeWidth: 4,
    sweepFeather: 4,
    ...shadows("rgba(0, 0, 0, 0.9)", 2, 75, 4, "rgba(0, 0, 0, 0.75)", 1, 3),
  }),
  makeRecommendPalette(rk("recommendedCyan"), colours("#f7fdff", "#00cfff", "#00141a", 3), {
    sweepFeather: 5,
    ...shadows("rgba(0, 0, 0, 0.8)", 4, 90, 5, "rgba(0, 0, 0, 0.6)", 2, 3),
  }),
  makeRecommendPalette(rk("recommendedMagenta"), colours("#fff7fc", "#ff3cac", "#210016", 3), {
    bold: true,
    sweepFeather: 5,
    ...shadows("rgba(0, 0, 0, 0.85)", 3, 105, 4, "rgba(0, 0, 0, 0.65)", 2, 3),
  }),
];

function plain(nameKey: string, fill: string, active: string, stroke: string, width: number): Palette {
  return { nameKey, colors: colours(fill, active, stroke, width) };
}

const ck = (name: string) => `styleConfigurator.${name}`;

export const paletteSets: readonly PaletteSet[] = [
  { id: "recommend", palettes: recommend },
  {
    id: "classic",
    palettes: [
      plain(ck("presetClassic"), "#ffffff", "#0000ff", "#101c3d", 3),
      plain(ck("presetMint"), "#f7f9fa", "#34d59a", "#062018", 3),
      plain(ck("presetSunset"), "#fff7e6", "#ffb020", "#3d2400", 3),
      plain(ck("presetViolet"), "#f5ecff", "#af50ff", "#250a40", 3),
      plain(ck("presetSakura"), "#fff0f5", "#ff5fa2", "#3d0a22", 3),
      plain(ck("presetOcean"), "#eaf6ff", "#38bdf8", "#06283d", 3),
    ],
  },
  {
    id: "neon",
    palettes: [
      plain(rk("cyberpunk"), "#eafcff", "#ff2e9a", "#1a0033", 4),
      plain(rk("vapor"), "#fdf4ff", "#7c3aed", "#12002e", 4),
      plain(rk("laser"), "#f0fff4", "#39ff14", "#001a05", 4),
      plain(rk("matrix"), "#eafff2", "#00ff9c", "#001208", 3),
      plain(rk("plasma"), "#fff5fb", "#ff00c8", "#28002a", 4),
    ],
  },
  {
    id: "pastel",
    palettes: [
      plain(rk("cottonCandy"), "#fffaf5", "#ffb5c2", "#7a4a54", 2),
      plain(rk("lavenderMist"), "#faf8ff", "#c4b5fd", "#4c3d70", 2),
      plain(rk("peachy"), "#fffaf3", "#ffcc9c", "#6b4423", 2),
      plain(rk("softMint"), "#f6fffb", "#a7f3d0", "#1f5c46", 2),
      plain(rk("blossom"), "#fff8fb", "#f9a8d4", "#6b1f47", 2),
    ],
  },
  {
    id: "bold",
    palettes: [
      plain(rk("crimson"), "#ffffff", "#dc2626", "#1a0000", 5),
      plain(rk("goldRush"), "#1a1a1a", "#facc15", "#000000", 5),
      plain(rk("electric"), "#ffffff", "#3b82f6", "#000814", 5),
      plain(rk("inferno"), "#fff7ed", "#f97316", "#1a0500", 5),
      plain(rk("royal"), "#f5f3ff", "#a855f7", "#0d0221", 5),
    ],
  },
  {
    id: "mono",
    palettes: [
      plain(rk("silver"), "#d4d4d8", "#ffffff", "#18181b", 3),
      plain(rk("graphiteMono"), "#a1a1aa", "#e4e4e7", "#09090b", 3),
      plain(rk("ivory"), "#e7e5e4", "#fafaf9", "#292524", 2),
      plain(rk("obsidian"), "#71717a", "#d4d4d8", "#000000", 4),
      plain(rk("platinum"), "#f4f4f5", "#a1a1aa", "#27272a", 2),
    ],
  },
].map((set) => ({ ...set, id: set.id as PaletteSetId, labelKey: `styleConfigurator.paletteSets.${set.id}` }));

// WCAG 2 relative luminance of a "#rrggbb" colour.
export function relativeLuminance(hex: string): number {
  const digits = hex.replace("#", "");
  const channel = (at: number) => {
    const c = Number.parseInt(digits.slice(at, at + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

// The fields a palette applies; a recommend palette's own style wins over the derived outline choice.
export function paletteToStyle(palette: Palette): Partial<StyleConfig> {
  const { colors } = palette;
  return {
    ...colors,
    idleStrokeColor: colors.strokeColor,
    idleStrokeWidth: colors.strokeWidth,
    strokeColor: relativeLuminance(colors.activeColor) >= 0.45 ? "#000000" : "#ffffff",
    shadowColor: "rgba(0, 0, 0, 1)",
    idleShadowColor: "rgba(0, 0, 0, 1)",
    ...palette.style,
  };
}

export function matchPalette(style: StyleConfig, palettes: readonly Palette[]): Palette | null {
  for (const palette of palettes) {
    const applied = paletteToStyle(palette) as Record<string, unknown>;
    const current = style as unknown as Record<string, unknown>;
    if (Object.keys(applied).every((key) => applied[key] === current[key])) return palette;
  }
  return null;
}

export function paletteSetOf(style: StyleConfig): PaletteSetId {
  return paletteSets.find((set) => matchPalette(style, set.palettes) !== null)?.id ?? "recommend";
}
