// The lyric fonts: built-in families, custom fonts of the host's store, the picker and its hook.
export {
  type BuiltInFont,
  builtInFonts,
  type CustomFont,
  DEFAULT_FONT_FAMILY,
  FONT_EXTENSIONS,
  fontFamilyCss,
  fontFormatOf,
  fontLabelOf,
  isCustomFamily,
} from "./builtInFonts";
export {
  ensureCustomFont,
  listCustomFonts,
  pickAndImportFont,
  registerCustomFont,
  removeCustomFontFromPage,
} from "./customFonts";
export { FontPicker, type FontPickerProps } from "./FontPicker";
export { RemoveFontButton, type RemoveFontButtonProps } from "./RemoveFontButton";
export { type CustomFontsApi, useCustomFonts } from "./useCustomFonts";
