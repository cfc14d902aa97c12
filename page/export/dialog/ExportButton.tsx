// The header's export button: shows the running export's progress and opens the export dialog.
import { Download } from "lucide-react";
import { useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useExportStore } from "../exportStore";
import { ExportModal } from "./ExportModal";

export function ExportButton() {
  const { t } = useLanguage();
  const isExporting = useExportStore((s) => s.isExporting);
  const progress = useExportStore((s) => s.progress);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        data-export="header-button"
        data-tour-target="export"
        onClick={() => setOpen(true)}
        className="relative flex cursor-pointer items-center gap-2 overflow-hidden rounded border border-graphite-light px-3 py-1.5 text-xs font-medium text-cloud hover:text-whiteout"
      >
        <Download size={14} />
        {isExporting ? `${t("export.inProgress")} ${progress}%` : t("export.button")}
        {isExporting && (
          <span
            data-export="header-progress"
            className="absolute bottom-0 left-0 h-0.5 bg-neon-glow"
            style={{ width: `${progress}%` }}
          />
        )}
      </button>
      <ExportModal open={open} onClose={() => setOpen(false)} />
    </>
  );
}
