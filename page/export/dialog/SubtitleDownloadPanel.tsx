// The subtitle section of the export dialog: ASS, LRC and SRT built from the current lines and saved.
import { AlertTriangle } from "lucide-react";
import { useSessionContext } from "../../frame/account/providers";
import { reportSubtitleSave } from "../../frame/account/telemetry";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { saveTextFile } from "../../frame/saveTextFile";
import { useProjectStore } from "../../frame/store/projectStore";
import { buildAssSubtitles, buildLrcLyrics, buildSrtSubtitles } from "../subtitles/subtitleWriters";

export type SubtitleFormat = "ass" | "lrc" | "srt";

export const SUBTITLE_FORMATS: Record<
  SubtitleFormat,
  {
    badge: string;
    labelKey: string;
    defaultName: string;
    filterName: string;
    build: typeof buildAssSubtitles;
  }
> = {
  ass: {
    badge: "ASS",
    labelKey: "export.formatAss",
    defaultName: "karaoke_subtitles.ass",
    filterName: "Aegisub Subtitles",
    build: buildAssSubtitles,
  },
  lrc: {
    badge: "LRC",
    labelKey: "export.formatLrc",
    defaultName: "karaoke_lyrics.lrc",
    filterName: "Synced Lyrics",
    build: buildLrcLyrics,
  },
  srt: {
    badge: "SRT",
    labelKey: "export.formatSrt",
    defaultName: "karaoke_subtitles.srt",
    filterName: "Standard Subtitles",
    build: buildSrtSubtitles,
  },
};

export function SubtitleDownloadPanel({ isSyncReady }: { isSyncReady: boolean }) {
  const { t } = useLanguage();
  const { session } = useSessionContext();
  const userId = session?.user.id ?? null;

  const save = async (format: SubtitleFormat) => {
    const spec = SUBTITLE_FORMATS[format];
    const { lines, styleConfig } = useProjectStore.getState();
    const contents = spec.build(lines, styleConfig);
    if (contents === "") return;
    try {
      const result = await saveTextFile({
        contents,
        defaultName: spec.defaultName,
        filters: [{ name: spec.filterName, extensions: [format] }],
        dialogTitle: t("export.saveDialogTitle"),
        mimeType: "text/plain",
      });
      reportSubtitleSave(format, userId, result === "saved" ? "succeeded" : "cancelled");
    } catch (error) {
      console.error("[export] subtitle save failed:", error);
      reportSubtitleSave(format, userId, "failed", error);
    }
  };

  return (
    <section data-export="subtitle-panel" className="flex flex-col gap-2">
      <h3 className="text-[11px] font-semibold uppercase tracking-wide text-ash">
        {t("export.titleDownloads")}
      </h3>
      <div className="grid grid-cols-3 gap-2">
        {(Object.keys(SUBTITLE_FORMATS) as SubtitleFormat[]).map((format) => (
          <button
            key={format}
            type="button"
            data-export-subtitle={format}
            disabled={!isSyncReady}
            onClick={() => void save(format)}
            className="flex cursor-pointer flex-col items-center gap-1 rounded border border-graphite-light px-2 py-2 text-[11px] text-cloud hover:text-whiteout disabled:cursor-not-allowed disabled:opacity-40"
          >
            <span className="rounded bg-graphite-light px-1.5 py-0.5 text-[10px] font-bold text-whiteout">
              {SUBTITLE_FORMATS[format].badge}
            </span>
            {t(SUBTITLE_FORMATS[format].labelKey)}
          </button>
        ))}
      </div>
      {!isSyncReady && (
        <p data-export="not-ready" className="flex items-center gap-1.5 text-[11px] text-amber-400">
          <AlertTriangle size={12} />
          {t("export.notReadyWarning")}
        </p>
      )}
    </section>
  );
}
