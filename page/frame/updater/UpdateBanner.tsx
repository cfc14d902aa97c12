// The banner that offers, downloads and installs an update of the program.
import { Download, RefreshCw, X } from "lucide-react";
import { useEffect } from "react";
import { isDesktop } from "../bridge";
import { useLanguage } from "../i18n/LanguageProvider";
import { type UpdatePhase, useUpdaterStore } from "./useUpdaterStore";

const STATUS_KEY: Record<Exclude<UpdatePhase, "hidden">, string> = {
  available: "update.message",
  downloading: "update.downloading",
  ready: "update.readyToRestart",
  error: "update.error",
};

export function UpdateBanner() {
  const { t } = useLanguage();
  const phase = useUpdaterStore((s) => s.phase);
  const update = useUpdaterStore((s) => s.update);
  const progress = useUpdaterStore((s) => s.progress);
  const dismissed = useUpdaterStore((s) => s.dismissed);

  useEffect(() => {
    if (isDesktop()) void useUpdaterStore.getState().checkForUpdate();
  }, []);

  if (phase === "hidden" || update === null || dismissed) return null;
  const { install, restart, dismiss } = useUpdaterStore.getState();
  return (
    <div
      role="status"
      data-update-phase={phase}
      className="fixed right-4 bottom-4 z-[10000] w-[300px] rounded border border-neon-glow/40 bg-graphite-deep p-3 text-whiteout shadow-lg"
    >
      <div className="flex items-start gap-2">
        <Download size={15} className="mt-0.5 shrink-0 text-neon-glow" aria-hidden="true" />
        <div className="min-w-0 flex-1">
          <p className="text-xs font-semibold">
            {t("update.title")} <span className="font-mono font-normal text-ash">v{update.version}</span>
          </p>
          <p className="mt-0.5 text-[11px] text-pewter">{t(STATUS_KEY[phase])}</p>
        </div>
        <button
          type="button"
          aria-label={t("update.dismiss")}
          onClick={dismiss}
          className="cursor-pointer text-ash hover:text-whiteout"
        >
          <X size={12} />
        </button>
      </div>
      {phase === "downloading" && (
        <div className="mt-2 h-1 w-full overflow-hidden rounded bg-graphite-light">
          <div data-update-progress className="h-full bg-neon-glow" style={{ width: `${progress}%` }} />
        </div>
      )}
      {phase === "available" && (
        <button
          type="button"
          onClick={() => void install()}
          className="mt-2 flex cursor-pointer items-center gap-1.5 rounded-full bg-whiteout px-3 py-1 text-[11px] font-semibold text-blackout hover:bg-neon-glow"
        >
          <Download size={12} aria-hidden="true" />
          {t("update.button")}
        </button>
      )}
      {phase === "ready" && (
        <button
          type="button"
          onClick={restart}
          className="mt-2 flex cursor-pointer items-center gap-1.5 rounded-full bg-whiteout px-3 py-1 text-[11px] font-semibold text-blackout hover:bg-neon-glow"
        >
          <RefreshCw size={12} aria-hidden="true" />
          {t("update.restart")}
        </button>
      )}
    </div>
  );
}
