// The remembered output folder: open it, change it through a save dialog, or forget it.
import { Folder } from "lucide-react";
import { openPath, saveFileDialog } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { desktopOnly } from "../../frame/web/DesktopOnlyTooltip";
import { useExportStore } from "../exportStore";
import { dirnameOf, exportFileName, joinPath } from "../outputName";

export function OutputFolderRow() {
  const { t } = useLanguage();
  const outputDir = useExportStore((s) => s.outputDir);

  const openFolder = () => {
    if (outputDir) void openPath(outputDir).catch((e) => console.error("[export] open folder failed:", e));
  };

  const change = async () => {
    try {
      const path = await saveFileDialog({
        title: t("videoExport.saveDialogTitle"),
        defaultPath: joinPath(outputDir ?? "", exportFileName("KaraokeVideo", false)),
        filters: [{ name: "MP4 Video", extensions: ["mp4"] }],
      });
      if (path) useExportStore.getState().setOutputDir(dirnameOf(path));
    } catch (error) {
      console.error("[export] folder dialog failed:", error);
    }
  };

  return desktopOnly(
    <div data-export="output-row" className="flex items-center gap-2 text-xs">
      <Folder size={14} className="shrink-0 text-ash" />
      {outputDir ? (
        <span
          role="button"
          tabIndex={0}
          data-export="output-dir"
          title={outputDir}
          onClick={openFolder}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              openFolder();
            }
          }}
          className="min-w-0 flex-1 cursor-pointer truncate text-cloud hover:text-whiteout"
        >
          {outputDir}
        </span>
      ) : (
        <span data-export="output-none" className="min-w-0 flex-1 truncate text-ash">
          {t("export.outputFolderNone")}
        </span>
      )}
      <button
        type="button"
        data-export="output-change"
        onClick={() => void change()}
        className="shrink-0 cursor-pointer rounded border border-graphite-light px-2 py-1 text-[11px] text-cloud hover:text-whiteout"
      >
        {t("export.outputFolderChange")}
      </button>
      {outputDir && (
        <button
          type="button"
          data-export="output-reset"
          onClick={() => useExportStore.getState().clearOutputDir()}
          className="shrink-0 cursor-pointer rounded px-2 py-1 text-[11px] text-ash hover:text-whiteout"
        >
          {t("export.outputFolderReset")}
        </button>
      )}
    </div>,
  );
}
