// The video section of the export dialog: format, resolution, file name, export and cancel, outcome.
import { AlertTriangle, Loader2 } from "lucide-react";
import { useState } from "react";
import { useProjectLoading } from "../../editor/project/projectLoading";
import { emitSignal, isDesktop, openPath } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector } from "../../frame/store/projectStore";
import { DesktopDownloadLink } from "../../frame/web/DesktopDownloadLink";
import { useVideoExport } from "../controller/useVideoExport";
import { useExportStore } from "../exportStore";
import type { ExportResolution } from "../frameSize";
import { type ExportFormat, ExportFormatToggle } from "./ExportFormatToggle";
import { ResolutionSelect } from "./ResolutionSelect";

export function VideoExportPanel({ isSyncReady }: { isSyncReady: boolean }) {
  const { t } = useLanguage();
  const desktop = isDesktop();
  const lockReason = desktop ? null : "platform";
  const [format, setFormat] = useState<ExportFormat>("mp4");
  const [resolution, setResolution] = useState<ExportResolution>("auto");
  const [filenameBase, setFilenameBase] = useState("");
  const { isExporting, isCancelling, progress, hasError } = useExportStore();
  const hasMedia = useProjectSelector((view) => view.mediaUrl !== null);
  // A project being loaded has its media replaced: the export waits for the loaded project.
  const projectLoading = useProjectLoading((s) => s.loading);
  const { startExport, cancelExport, lastExportedPath } = useVideoExport();
  const alpha = format === "alpha" && lockReason === null;

  const onExport = () => {
    emitSignal("mirolune:pause-playback");
    void startExport({
      ...(alpha ? { alpha: true, alphaCodec: "prores" as const } : {}),
      filenameBase,
      resolution,
    });
  };

  return (
    <section data-export="video-panel" className="flex flex-col gap-3">
      <div>
        <h3 className="text-sm font-medium text-whiteout">{t("videoExport.title")}</h3>
        <p className="mt-1 text-[11px] leading-relaxed text-ash">
          {t(desktop ? "videoExport.descNative" : "videoExport.desc")}
        </p>
        {!desktop && (
          <DesktopDownloadLink className="mt-1 block text-[11px] text-neon-glow underline hover:text-whiteout">
            {t("videoExport.webPerfNote")} {t("videoExport.webPerfCta")}
          </DesktopDownloadLink>
        )}
      </div>
      <ExportFormatToggle
        value={format}
        onChange={setFormat}
        lockReason={lockReason}
        disabled={isExporting}
      />
      <ResolutionSelect value={resolution} onChange={setResolution} disabled={isExporting} />
      {alpha && (
        <p data-export="alpha-warning" className="flex items-start gap-1.5 text-[11px] text-amber-400">
          <AlertTriangle size={12} className="mt-0.5 shrink-0" />
          {t("export.alphaCodec.sizeWarning")}
        </p>
      )}
      <label className="flex flex-col gap-1 text-[11px] text-ash">
        {t("videoExport.filenameLabel")}
        <input
          type="text"
          data-export="filename"
          placeholder="KaraokeVideo"
          value={filenameBase}
          disabled={isExporting}
          onChange={(e) => setFilenameBase(e.target.value)}
          className="rounded border border-graphite-light bg-blackout px-2 py-1 text-xs text-whiteout disabled:opacity-50"
        />
      </label>
      {isExporting ? (
        <div data-export="progress" className="flex flex-col gap-2">
          <div className="flex items-center justify-between text-xs text-cloud">
            <span className="flex items-center gap-1.5">
              <Loader2 size={12} className="animate-spin" />
              {t("videoExport.statusExporting")}
            </span>
            <span data-export="percent">{progress}%</span>
          </div>
          <div className="h-1.5 overflow-hidden rounded bg-graphite-light">
            <div className="h-full bg-neon-glow" style={{ width: `${progress}%` }} />
          </div>
          <button
            type="button"
            data-export="cancel"
            disabled={isCancelling}
            onClick={cancelExport}
            className="flex cursor-pointer items-center justify-center gap-1.5 rounded border border-graphite-light px-3 py-1.5 text-xs text-cloud hover:text-whiteout disabled:cursor-not-allowed disabled:opacity-50"
          >
            {isCancelling && <Loader2 size={12} className="animate-spin" />}
            {t(isCancelling ? "videoExport.btnCancelling" : "videoExport.btnCancel")}
          </button>
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          <button
            type="button"
            data-export="start"
            disabled={!isSyncReady || !hasMedia || projectLoading}
            onClick={onExport}
            className="cursor-pointer rounded bg-neon-glow px-3 py-2 text-xs font-semibold text-blackout hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-40"
          >
            {t("videoExport.btnExport")}
          </button>
          {hasError && (
            <p data-export="error" className="text-[11px] text-red-400">
              {t("videoExport.errorFailed")}
            </p>
          )}
          {lastExportedPath && (
            <button
              type="button"
              data-export="open-result"
              title={lastExportedPath}
              onClick={() =>
                void openPath(lastExportedPath).catch((e) => console.error("[export] open failed:", e))
              }
              className="cursor-pointer text-left text-[11px] text-neon-glow underline"
            >
              {t("export.exportSuccessOpen")}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
