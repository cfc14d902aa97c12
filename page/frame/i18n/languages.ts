// The interface languages offered, in the picker's order, and where the choice is stored.

export interface LanguageInfo {
  code: string;
  nativeName: string;
  englishName: string;
}

export const languageList: readonly LanguageInfo[] = [
  { code: "en", nativeName: "English", englishName: "English" },
  { code: "vi", nativeName: "Tiếng Việt", englishName: "Vietnamese" },
  { code: "ja", nativeName: "日本語", englishName: "Japanese" },
  { code: "ko", nativeName: "한국어", englishName: "Korean" },
  { code: "zh_TW", nativeName: "繁體中文", englishName: "Traditional Chinese" },
  { code: "zh_CN", nativeName: "简体中文", englishName: "Simplified Chinese" },
  { code: "es", nativeName: "Español", englishName: "Spanish" },
  { code: "pt_PT", nativeName: "Português", englishName: "Portuguese (Portugal)" },
  { code: "pt_BR", nativeName: "Português", englishName: "Portuguese (Brazil)" },
  { code: "ru", nativeName: "Русский", englishName: "Russian" },
];

export const LANGUAGE_STORAGE_KEY = "mirolune-lang";

/** The stored language code, or "" when none is stored or storage cannot be read. */
export function storedLanguage(): string {
  try {
    return localStorage.getItem(LANGUAGE_STORAGE_KEY) ?? "";
  } catch {
    return "";
  }
}

export function storeLanguage(code: string): void {
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Storage may be unavailable (private mode); the choice then lasts for this page load.
  }
}
