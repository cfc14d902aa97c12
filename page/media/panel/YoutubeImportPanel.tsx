// The YouTube address field with its import button, progress bar and cancel button.
import { Film, LoaderCircle, Music, TvMinimalPlay, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { isDesktop } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { showToast } from "../../frame/widgets/toast";
import { releaseUntakenCopy } from "../playbackAddress";
import {
  cancelYoutubeImport,
  importFromYoutube,
  isYoutubeUrl,
  selfUpdateYtdlp,
} from "../youtube/youtubeClient";
import {
  CREEP_TICK_MS,
  creepProgress,
  dailyUpdateDue,
  EVENT_PROGRESS_CAP,
  lastUpdateCheck,
  runImportAttempts,
  YTDLP_UPDATE_KEY,
} from "./importRules";

export interface YoutubeImportPanelProps {
  url: string;
  onUrlChange: (url: string) => void;
  onImported: (file: File) => void | Promise<void>;
}

function pageStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

// Once a day, quietly bring the downloader up to date; the attempt is remembered even when it fails.
async function dailySelfUpdate(): Promise<void> {
  const storage = pageStorage();
  if (!dailyUpdateDue(lastUpdateCheck(storage), Date.now())) return;
  const result = await selfUpdateYtdlp();
  if (result?.updated) showToast("info", "mediaSelector.ytdlpAutoUpdated", result.version);
  try {
    storage?.setItem(YTDLP_UPDATE_KEY, String(Date.now()));
  } catch {
    // storage may be full or blocked
  }
}

export function YoutubeImportPanel({ url, onUrlChange, onImported }: YoutubeImportPanelProps) {
  const { t } = useLanguage();
  const [audioOnly, setAudioOnly] = useState(false);
  const [importing, setImporting] = useState(false);
  const [progress, setProgress] = useState(0);
  const [recovering, setRecovering] = useState(false);
  // The user's cancel of the running import. The host's own flag is cleared by a repeated start and is
  // no longer asked once its download is done, so the page keeps its own.
  const cancelledRef = useRef(false);
  const isCancelled = () => cancelledRef.current;
  const address = url.trim();
  const canImport = !importing && isYoutubeUrl(address);

  useEffect(() => {
    if (isDesktop()) void dailySelfUpdate();
  }, []);

  useEffect(() => {
    if (!importing) return;
    const timer = setInterval(() => setProgress(creepProgress), CREEP_TICK_MS);
    return () => clearInterval(timer);
  }, [importing]);

  const start = async () => {
    if (!canImport) return;
    cancelledRef.current = false;
    setImporting(true);
    setProgress(0);
    // The downloaded file, once read in: the shell's copy of it goes unless its track took it.
    let downloaded: File | null = null;
    try {
      const outcome = await runImportAttempts({
        importOnce: async (onProgress) => {
          downloaded = await importFromYoutube(address, audioOnly, onProgress, isCancelled);
          return downloaded;
        },
        selfUpdate: selfUpdateYtdlp,
        setProgress,
        setRecovering,
        isCancelled,
      });
      if (outcome.kind === "done") {
        await onImported(outcome.file);
        onUrlChange("");
        showToast("success", "mediaSelector.ytSuccess", outcome.file.name);
      } else if (outcome.kind === "failed") {
        throw outcome.error;
      }
    } catch (error) {
      // the import failed, or adding the downloaded file did
      console.error(error);
      showToast("error", "mediaSelector.ytError", error instanceof Error ? error.message : "");
    } finally {
      if (downloaded) releaseUntakenCopy(downloaded);
      setImporting(false);
      setRecovering(false);
    }
  };

  const note = recovering
    ? t("mediaSelector.ytRecovering")
    : progress >= EVENT_PROGRESS_CAP
      ? t("mediaSelector.ytFinishing")
      : null;

  return (
    <div className="flex flex-col gap-2" data-youtube="panel">
      <div className="flex items-center gap-2">
        <TvMinimalPlay size={16} className="shrink-0 text-system-warning" />
        <input
          type="text"
          value={url}
          disabled={importing}
          placeholder={t("mediaSelector.ytPlaceholder")}
          onChange={(e) => onUrlChange(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void start();
          }}
          data-youtube="url"
          className="min-w-0 flex-1 rounded border border-graphite-light bg-graphite-deep px-2 py-1.5 font-mono text-xs text-whiteout outline-none focus:border-neon-glow disabled:opacity-60"
        />
        <button
          type="button"
          disabled={importing}
          onClick={() => setAudioOnly((on) => !on)}
          title={t(audioOnly ? "mediaSelector.ytAudioOnly" : "mediaSelector.ytFullVideo")}
          aria-pressed={audioOnly}
          data-youtube="audio-only"
          className="cursor-pointer rounded border border-graphite-light p-1.5 text-cloud hover:text-whiteout disabled:cursor-not-allowed disabled:opacity-50"
        >
          {audioOnly ? <Music size={14} /> : <Film size={14} />}
        </button>
      </div>
      {importing ? (
        <div className="flex flex-col gap-1">
          <div className="flex items-center gap-2">
            <div className="h-1.5 flex-1 overflow-hidden rounded bg-graphite-light">
              <div
                className="h-full bg-neon-glow transition-[width] duration-200"
                style={{ width: `${progress}%` }}
                data-youtube="bar"
              />
            </div>
            <span className="w-9 text-right font-mono text-[11px] text-cloud" data-youtube="percent">
              {`${Math.floor(progress)}%`}
            </span>
            <button
              type="button"
              onClick={() => {
                cancelledRef.current = true;
                cancelYoutubeImport().catch((e) => console.error(e));
              }}
              title={t("mediaSelector.ytCancel")}
              aria-label={t("mediaSelector.ytCancel")}
              data-youtube="cancel"
              className="cursor-pointer rounded p-1 text-ash hover:text-system-warning"
            >
              <X size={14} />
            </button>
          </div>
          {note && (
            <span className="flex items-center gap-1.5 text-[11px] text-ash" data-youtube="note">
              <LoaderCircle size={12} className="animate-spin" />
              {note}
            </span>
          )}
        </div>
      ) : (
        <button
          type="button"
          disabled={!canImport}
          onClick={() => void start()}
          data-youtube="import"
          className="cursor-pointer rounded bg-neon-glow px-3 py-1.5 text-xs font-medium text-blackout hover:opacity-90 disabled:cursor-not-allowed disabled:bg-graphite-light disabled:text-ash"
        >
          {t("mediaSelector.ytImport")}
        </button>
      )}
    </div>
  );
}
