// Asks which language of a bilingual subtitle file is synced; the other becomes the translation.
import { Languages } from "lucide-react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { Modal } from "../../frame/widgets/Modal";
import type { SubtitleSide } from "./types";

export interface BilingualSubtitlePickerProps {
  sampleNative: string;
  sampleLatin: string;
  onPick: (side: SubtitleSide) => void;
  onCancel: () => void;
}

export function BilingualSubtitlePicker({
  sampleNative,
  sampleLatin,
  onPick,
  onCancel,
}: BilingualSubtitlePickerProps) {
  const { t } = useLanguage();
  const choices: [SubtitleSide, string, string][] = [
    ["cjk", "subtitleLang.native", sampleNative],
    ["latin", "subtitleLang.latin", sampleLatin],
  ];
  return (
    <Modal
      open
      onClose={onCancel}
      titleKey="subtitleLang.title"
      icon={<Languages size={16} />}
      backdropClass="bg-black/70"
      closeLabelKey="common.cancel"
    >
      <p className="mb-4 text-xs text-ash">{t("subtitleLang.desc")}</p>
      <div className="flex flex-col gap-2">
        {choices.map(([side, labelKey, sample]) => (
          <button
            key={side}
            type="button"
            onClick={() => onPick(side)}
            className="flex cursor-pointer flex-col items-start gap-1 rounded border border-graphite-light px-3 py-2 text-left hover:border-neon-glow"
          >
            <span className="text-sm text-whiteout">{t(labelKey)}</span>
            <span className="w-full truncate font-mono text-xs text-ash">{sample}</span>
          </button>
        ))}
      </div>
    </Modal>
  );
}
