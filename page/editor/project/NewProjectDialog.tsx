// Asks before a new project wipes the media, the lyrics and the sync progress.
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { Modal } from "../../frame/widgets/Modal";
import { startNewProject } from "./projectFile";

export interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
}

export function NewProjectDialog({ open, onClose }: NewProjectDialogProps) {
  const { t } = useLanguage();
  const confirm = () => {
    onClose();
    startNewProject();
  };
  return (
    <Modal
      open={open}
      onClose={onClose}
      titleKey="header.newProject"
      widthClass="w-[380px] max-w-[92vw]"
      footer={
        <>
          <button
            type="button"
            onClick={onClose}
            className="cursor-pointer rounded border border-graphite-light px-3 py-1.5 text-xs text-cloud hover:text-whiteout"
          >
            {t("toast.btnCancel")}
          </button>
          <button
            type="button"
            data-new-project="confirm"
            onClick={confirm}
            className="cursor-pointer rounded bg-system-warning px-3 py-1.5 text-xs font-medium text-whiteout hover:opacity-90"
          >
            {t("toast.btnConfirm")}
          </button>
        </>
      }
    >
      <p className="text-sm text-cloud">{t("header.confirmNewProject")}</p>
    </Modal>
  );
}
