// Custom fonts in the page: the host's store commands, and registering a stored font with the document so
// that the preview and every canvas can draw with it.
import { invokeCommand, openFileDialog } from "../../frame/bridge";
import { type CustomFont, FONT_EXTENSIONS, fontFormatOf, isCustomFamily } from "./builtInFonts";

const FONT_ATTRIBUTE = "data-mirolune-font";

// id → object URL of the font's bytes, so the URL can be released on removal.
const fontUrls = new Map<string, string>();

function styleElementOf(id: string): HTMLStyleElement | null {
  for (const el of document.head.querySelectorAll<HTMLStyleElement>(`style[${FONT_ATTRIBUTE}]`)) {
    if (el.getAttribute(FONT_ATTRIBUTE) === id) return el;
  }
  return null;
}

function cssString(text: string): string {
  return `"${text.replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\a ")}"`;
}

/** The font-face rule of a registered font: no weight or style descriptors, so bold and italic are synthesised. */
export function fontFaceRule(family: string, url: string, format: string | null): string {
  const src = `url(${cssString(url)})${format ? ` format(${cssString(format)})` : ""}`;
  return `@font-face { font-family: ${cssString(family)}; src: ${src}; }`;
}

function unregister(id: string): void {
  styleElementOf(id)?.remove();
  const url = fontUrls.get(id);
  if (url !== undefined) URL.revokeObjectURL(url);
  fontUrls.delete(id);
}

export function listCustomFonts(): Promise<CustomFont[]> {
  return invokeCommand<CustomFont[]>("list_custom_fonts");
}

// id → the registration under way, so that a second request for the same font waits for the first rather
// than adding a second face (which a removal would leave behind).
const pending = new Map<string, Promise<void>>();

/**
 * Makes a stored font drawable under its family; a font the browser cannot load is not left registered. A
 * registration of the same font already under way is shared.
 */
export function registerCustomFont(font: CustomFont): Promise<void> {
  if (styleElementOf(font.id)) return Promise.resolve();
  const running = pending.get(font.id);
  if (running) return running;
  const registration = addFontFace(font).finally(() => pending.delete(font.id));
  pending.set(font.id, registration);
  return registration;
}

async function addFontFace(font: CustomFont): Promise<void> {
  const bytes = await invokeCommand<ArrayBuffer>("read_font_bytes", { id: font.id });
  const { format, type } = fontFormatOf(font.id);
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const style = document.createElement("style");
  style.setAttribute(FONT_ATTRIBUTE, font.id);
  style.textContent = fontFaceRule(font.family, url, format);
  document.head.appendChild(style);
  fontUrls.set(font.id, url);
  try {
    const faces = await document.fonts.load(`16px ${cssString(font.family)}`);
    // A face whose bytes are not a font fails to load, which some engines report as an empty match.
    if (faces.length === 0 || faces.some((face) => face.status === "error")) {
      throw new Error(`the font "${font.displayName}" could not be loaded`);
    }
  } catch (error) {
    unregister(font.id);
    throw error;
  }
}

/** The open dialog, then the host's import; null when nothing (or more than one file) was chosen. */
export async function pickAndImportFont(): Promise<CustomFont | null> {
  const chosen: unknown = await openFileDialog({
    multiple: false,
    filters: [{ name: "Fonts", extensions: FONT_EXTENSIONS }],
  });
  if (typeof chosen !== "string") return null;
  return invokeCommand<CustomFont>("import_custom_font", { sourcePath: chosen });
}

/** The host's removal; only when it succeeded is the page's registration undone. */
export async function removeCustomFontFromPage(id: string): Promise<void> {
  await invokeCommand("remove_custom_font", { id });
  unregister(id);
}

/** Registers a style's custom font before drawing; nothing for a built-in family or a font no longer stored. */
export async function ensureCustomFont(family: string): Promise<void> {
  if (!isCustomFamily(family)) return;
  const fonts = await listCustomFonts();
  const font = fonts.find((f) => f.family === family);
  if (font) await registerCustomFont(font);
}
