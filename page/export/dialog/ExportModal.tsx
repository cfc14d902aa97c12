// The export dialog: the video panel, the subtitle downloads and the output folder.
import { Download } from "lucide-react";
import { useSyncReady } from "../../editor/lyrics/useSyncReady";
import { isDesktop } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { Modal } from "../../frame/widgets/Modal";
import { useExportStore } from "../exportStore";
import { OutputFolderRow } from "./OutputFolderRow";
import { SubtitleDownloadPanel } from "./SubtitleDownloadPanel";
import { VideoExportPanel } from "./VideoExportPanel";

export interface ExportModalProps {
  open: boolean;
  onClose: () => void;
}

export function ExportModal({ open, onClose }: ExportModalProps) {
  const { t } = useLanguage();
  const isExporting = useExportStore((s) => s.isExporting);
  const isSyncReady = useSyncReady();
  return (
    <Modal
      open={open}
      onClose={onClose}
      titleKey="export.modalTitle"
      icon={<Download size={16} />}
      widthClass="w-[500px] max-w-[92vw]"
      dismissable={!isExporting}
    >
      <div data-export="modal" className="flex flex-col gap-5 overflow-y-auto p-5">
        <VideoExportPanel isSyncReady={isSyncReady} />
        <SubtitleDownloadPanel isSyncReady={isSyncReady} />
        <section className="flex flex-col gap-2">
          <h3 className="text-[11px] font-semibold uppercase tracking-wide text-ash">
            {t("export.sectionOutput")}
          </h3>
          <OutputFolderRow />
          {!isDesktop() && <p className="text-[11px] text-ash">{t("export.webPathNote")}</p>}
        </section>
      </div>
    </Modal>
  );
}
