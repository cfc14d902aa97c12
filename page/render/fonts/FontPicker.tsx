// The lyric font drop-down: the built-in families, then the user's custom fonts with a remove button each.
import { Check, ChevronDown } from "lucide-react";
import { useRef, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useDismiss } from "../../frame/widgets/useDismiss";
import { builtInFonts, type CustomFont, fontFamilyCss, fontLabelOf } from "./builtInFonts";
import { RemoveFontButton } from "./RemoveFontButton";

export interface FontPickerProps {
  /** The current family. */
  value: string;
  customFonts: readonly CustomFont[];
  onSelect: (family: string) => void;
  onDelete: (font: CustomFont) => void;
}

function rowClass(selected: boolean): string {
  return `flex w-full min-w-0 items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-graphite-light ${
    selected ? "text-neon-glow" : "text-whiteout"
  }`;
}

export function FontPicker({ value, customFonts, onSelect, onDelete }: FontPickerProps) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  useDismiss(rootRef, { enabled: open, onDismiss: () => setOpen(false) });

  const choose = (family: string) => {
    setOpen(false);
    onSelect(family);
  };

  return (
    <div ref={rootRef} className="relative w-full" data-font-picker>
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center justify-between gap-2 rounded border border-graphite-light bg-graphite px-3 py-2 text-sm text-whiteout hover:border-ash"
      >
        <span className="truncate" data-font-current style={{ fontFamily: fontFamilyCss(value) }}>
          {fontLabelOf(value, customFonts)}
        </span>
        <ChevronDown size={14} className="shrink-0 text-ash" />
      </button>
      {open && (
        <div
          role="listbox"
          className="absolute top-full right-0 left-0 z-20 mt-1 max-h-64 overflow-y-auto rounded border border-graphite-light bg-graphite-deep py-1 shadow-lg"
        >
          {builtInFonts.map((font) => (
            <button
              key={font.value}
              type="button"
              role="option"
              aria-selected={font.value === value}
              data-font-option={font.value}
              onClick={() => choose(font.value)}
              className={rowClass(font.value === value)}
            >
              <span className="min-w-0 flex-1 truncate" style={{ fontFamily: fontFamilyCss(font.value) }}>
                {font.label}
              </span>
              {font.value === value && <Check size={14} className="shrink-0" />}
            </button>
          ))}
          {customFonts.length > 0 && (
            <>
              <div className="mt-1 border-graphite-light border-t px-3 pt-2 pb-1 font-semibold text-ash text-xs uppercase">
                {t("styleConfigurator.customFontsGroup")}
              </div>
              {customFonts.map((font) => (
                <div
                  key={font.id}
                  role="option"
                  aria-selected={font.family === value}
                  tabIndex={-1}
                  data-font-option={font.family}
                  className={`${rowClass(font.family === value)} cursor-pointer`}
                  onClick={() => choose(font.family)}
                  onKeyDown={(event) => {
                    if (event.key === "Enter" || event.key === " ") choose(font.family);
                  }}
                >
                  <span
                    className="min-w-0 flex-1 truncate"
                    style={{ fontFamily: fontFamilyCss(font.family) }}
                  >
                    {font.displayName}
                  </span>
                  {font.family === value && <Check size={14} className="shrink-0" />}
                  <RemoveFontButton onConfirm={() => onDelete(font)} />
                </div>
              ))}
            </>
          )}
        </div>
      )}
    </div>
  );
}
