// The lyric font families: six built in, and the user's custom fonts from the host's font store.

export interface BuiltInFont {
  /** The family stored in the style's `fontFamily`. */
  value: string;
  /** The name shown in the picker (not translated). */
  label: string;
}

export const builtInFonts: readonly BuiltInFont[] = [
  { value: "system-ui", label: "System" },
  { value: "Montserrat", label: "Montserrat (Whyte)" },
  { value: "Space Mono", label: "Space Mono (Whyte Mono)" },
  { value: "Playfair Display", label: "Playfair Display (GrandSlang)" },
  { value: "Arial", label: "Arial" },
  { value: "Courier New", label: "Courier" },
];

/** The family a style falls back to, and returns to when its custom font is removed. */
export const DEFAULT_FONT_FAMILY = "system-ui";

export const CUSTOM_FAMILY_PREFIX = "MiroLuneCustom-";

/** A font of the host's store, as the host answers it. */
export interface CustomFont {
  id: string;
  family: string;
  displayName: string;
}

export function isCustomFamily(family: string): boolean {
  return family.startsWith(CUSTOM_FAMILY_PREFIX);
}

/** The file types the open dialog offers. */
export const FONT_EXTENSIONS = ["ttf", "otf", "woff", "woff2"];

export interface FontFormat {
  /** The CSS format() hint; null when the extension is unknown. */
  format: string | null;
  /** The type given to the font's bytes. */
  type: string;
}

const FORMATS: Record<string, FontFormat> = {
  ttf: { format: "truetype", type: "font/ttf" },
  otf: { format: "opentype", type: "font/otf" },
  woff: { format: "woff", type: "font/woff" },
  woff2: { format: "woff2", type: "font/woff2" },
};

/** The format of a stored font by its id's extension (the text after the last dot, any case). */
export function fontFormatOf(id: string): FontFormat {
  const dot = id.lastIndexOf(".");
  const ext = dot >= 0 ? id.slice(dot + 1).toLowerCase() : "";
  return Object.hasOwn(FORMATS, ext) ? FORMATS[ext] : { format: null, type: "application/octet-stream" };
}

/** The CSS font-family value that draws a family: generic "system-ui" bare, anything else quoted. */
export function fontFamilyCss(family: string): string {
  return family === "system-ui" ? family : `"${family.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;
}

/** The name the picker shows for a family. */
export function fontLabelOf(family: string, customFonts: readonly CustomFont[]): string {
  const builtIn = builtInFonts.find((f) => f.value === family);
  if (builtIn) return builtIn.label;
  return customFonts.find((f) => f.family === family)?.displayName ?? family;
}
