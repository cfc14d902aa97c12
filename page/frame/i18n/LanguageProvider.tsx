// The current interface language for the whole page, its lookup `t`, and the document's title and
// description kept in that language.
import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { dictionaries } from "./dictionaries";
import { en } from "./dictionaries/en";
import { storedLanguage, storeLanguage } from "./languages";
import { lookup } from "./translate";

export interface LanguageContextValue {
  language: string;
  setLanguage: (code: string) => void;
  t: (key: string) => string;
}

const LanguageContext = createContext<LanguageContextValue | null>(null);

export function hasDictionary(code: string): boolean {
  return Object.hasOwn(dictionaries, code);
}

export function LanguageProvider({ children }: { children: ReactNode }) {
  const [language, setLanguageState] = useState(() => storedLanguage() || "en");

  const setLanguage = useCallback((code: string) => {
    if (!hasDictionary(code)) return;
    storeLanguage(code);
    setLanguageState(code);
  }, []);

  const t = useCallback(
    (key: string) => lookup(hasDictionary(language) ? dictionaries[language] : en, key),
    [language],
  );

  useEffect(() => {
    document.title = t("meta.title");
    document.querySelector('meta[name="description"]')?.setAttribute("content", t("meta.description"));
  }, [t]);

  const value = useMemo(() => ({ language, setLanguage, t }), [language, setLanguage, t]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export function useLanguage(): LanguageContextValue {
  const value = useContext(LanguageContext);
  if (!value) throw new Error("useLanguage must be used within a LanguageProvider");
  return value;
}
