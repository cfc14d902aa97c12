// Asks before the selected lines lose their timing.
import { Trash2 } from "lucide-react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { Modal } from "../../frame/widgets/Modal";

export interface DeleteLinesDialogProps {
  open: boolean;
  lineCount: number;
  onCancel: () => void;
  onConfirm: () => void;
}

export function DeleteLinesDialog({ open, lineCount, onCancel, onConfirm }: DeleteLinesDialogProps) {
  const { t } = useLanguage();
  return (
    <Modal
      open={open}
      onClose={onCancel}
      titleKey="timeline.deleteLinesTitle"
      icon={<Trash2 size={16} />}
      widthClass="w-[380px] max-w-[92vw]"
      footer={
        <>
          <button
            type="button"
            onClick={onCancel}
            className="cursor-pointer rounded px-3 py-1.5 text-ash text-xs hover:text-whiteout"
          >
            {t("common.cancel")}
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className="cursor-pointer rounded bg-system-warning px-3 py-1.5 font-semibold text-whiteout text-xs"
          >
            {t("timeline.deleteLinesConfirm")}
          </button>
        </>
      }
    >
      <p className="text-cloud text-xs">
        {lineCount} {t("timeline.deleteLinesBody")}
      </p>
    </Modal>
  );
}
