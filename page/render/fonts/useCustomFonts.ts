// The style panel's custom fonts: listed and registered on mount (desktop only), imported, removed, selected.
import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktop } from "../../frame/bridge";
import { showToast } from "../../frame/widgets/toast";
import type { CustomFont } from "./builtInFonts";
import {
  listCustomFonts,
  pickAndImportFont,
  registerCustomFont,
  removeCustomFontFromPage,
} from "./customFonts";

export interface CustomFontsApi {
  fonts: CustomFont[];
  importing: boolean;
  importFont: () => Promise<CustomFont | null>;
  /** Whether the host removed the font (and the page's registration went with it). */
  removeFont: (font: CustomFont) => Promise<boolean>;
  selectFont: (family: string) => Promise<void>;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function useCustomFonts(): CustomFontsApi {
  const [fonts, setFonts] = useState<CustomFont[]>([]);
  const [importing, setImporting] = useState(false);
  const fontsRef = useRef(fonts);
  fontsRef.current = fonts;

  useEffect(() => {
    if (!isDesktop()) return;
    let alive = true;
    listCustomFonts()
      .then((list) => {
        if (!alive) return;
        setFonts(list);
        for (const font of list) {
          registerCustomFont(font).catch((error) => console.error("Failed to register font", font, error));
        }
      })
      .catch(() => {
        // Nothing to show: the list stays empty.
      });
    return () => {
      alive = false;
    };
  }, []);

  const importFont = useCallback(async (): Promise<CustomFont | null> => {
    if (!isDesktop()) return null;
    setImporting(true);
    try {
      const font = await pickAndImportFont();
      if (!font) return null;
      await registerCustomFont(font);
      setFonts((list) => [...list.filter((f) => f.id !== font.id), font]);
      return font;
    } catch (error) {
      console.error("Failed to import font", error);
      showToast("error", "styleConfigurator.fontImportFailed", errorText(error));
      return null;
    } finally {
      setImporting(false);
    }
  }, []);

  const removeFont = useCallback(async (font: CustomFont): Promise<boolean> => {
    try {
      await removeCustomFontFromPage(font.id);
      setFonts((list) => list.filter((f) => f.id !== font.id));
      return true;
    } catch (error) {
      console.error("Failed to remove font", error);
      showToast("error", "styleConfigurator.fontRemoveFailed", errorText(error));
      return false;
    }
  }, []);

  const selectFont = useCallback(async (family: string): Promise<void> => {
    const font = fontsRef.current.find((f) => f.family === family);
    if (!font) return;
    try {
      await registerCustomFont(font);
    } catch (error) {
      console.error("Failed to register font", font, error);
      showToast("error", "styleConfigurator.fontImportFailed", errorText(error));
    }
  }, []);

  return { fonts, importing, importFont, removeFont, selectFont };
}
