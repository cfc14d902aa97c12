// The language picker, and its first-run form that asks once when no language is stored.
import { Check, Languages } from "lucide-react";
import { useLayoutEffect, useState } from "react";
import { create } from "zustand";
import { Modal } from "../widgets/Modal";
import { useLanguage } from "./LanguageProvider";
import { languageList, storedLanguage } from "./languages";

export interface LanguagePickerProps {
  open: boolean;
  onClose: () => void;
}

export function LanguagePicker({ open, onClose }: LanguagePickerProps) {
  const { language, setLanguage, t } = useLanguage();
  return (
    <Modal
      open={open}
      onClose={onClose}
      titleKey="language.modalTitle"
      icon={<Languages size={16} />}
      widthClass="w-[480px] max-w-[92vw]"
    >
      <p className="mb-4 text-xs text-pewter">{t("language.modalDesc")}</p>
      <div className="grid grid-cols-2 gap-2">
        {languageList.map((row) => {
          const current = row.code === language;
          return (
            <button
              key={row.code}
              type="button"
              lang={row.code.replace("_", "-")}
              data-language={row.code}
              aria-pressed={current}
              onClick={() => {
                setLanguage(row.code);
                onClose();
              }}
              className={`flex cursor-pointer items-center justify-between rounded border px-3 py-2 text-left transition-colors hover:border-neon-glow hover:bg-neon-muted/20 ${
                current ? "border-neon-glow" : "border-graphite-light"
              }`}
            >
              <span className="flex flex-col">
                <span className="text-sm text-whiteout">{row.nativeName}</span>
                <span className="text-[11px] text-ash">{row.englishName}</span>
              </span>
              {current && <Check size={14} className="text-neon-glow" aria-hidden="true" />}
            </button>
          );
        })}
      </div>
    </Modal>
  );
}

/** Whether the first-run picker is showing: the onboarding tour waits until the language is chosen. */
export const useFirstRunPickerOpen = create<{ open: boolean }>(() => ({ open: false }));

/** Open at start while no language is stored; once closed, hidden until the page is loaded again. */
export function FirstRunLanguagePicker() {
  const [open, setOpen] = useState(() => storedLanguage() === "");
  // Published before the first paint, so that nothing that waits for the choice shows in between.
  useLayoutEffect(() => {
    useFirstRunPickerOpen.setState({ open });
    return () => useFirstRunPickerOpen.setState({ open: false });
  }, [open]);
  return <LanguagePicker open={open} onClose={() => setOpen(false)} />;
}
