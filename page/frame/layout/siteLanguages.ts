// The website's folder for each interface language; English lives at the site root.

export const siteLanguages: Readonly<Record<string, string>> = {
  vi: "vi",
  ja: "ja",
  ko: "ko",
  zh_TW: "zh-tw",
  zh_CN: "zh-cn",
  es: "es",
  pt_PT: "pt-pt",
  pt_BR: "pt-br",
  ru: "ru",
};

/** The website's home path in a language: "/ja/" and the like, "/" for English or an unknown code. */
export function siteHomePath(language: string): string {
  const folder = Object.hasOwn(siteLanguages, language) ? siteLanguages[language] : undefined;
  return folder ? `/${folder}/` : "/";
}
