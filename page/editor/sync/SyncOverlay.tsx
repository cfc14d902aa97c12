// The panel over the preview while recording: the current line's words, the next line, the key hints.
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import type { LyricsLine } from "../lyrics/types";
import type { SyncMode } from "./syncSlice";

export interface SyncOverlayProps {
  isRecording: boolean;
  isSyncComplete: boolean;
  currentLine: LyricsLine | null;
  nextLineText: string | null;
  syncMode: SyncMode;
}

function KeyHint({ keyName, label }: { keyName: string; label: string }) {
  return (
    <span className="flex items-center gap-1.5">
      <kbd className="rounded border border-graphite-light bg-graphite px-1.5 py-0.5 font-mono text-cloud text-xs">
        {keyName}
      </kbd>
      <span className="text-pewter text-xs">{label}</span>
    </span>
  );
}

export function SyncOverlay({
  isRecording,
  isSyncComplete,
  currentLine,
  nextLineText,
  syncMode,
}: SyncOverlayProps) {
  const { t } = useLanguage();
  if (!isRecording) return null;

  const stamped = (k: number) =>
    syncMode === "line" ? currentLine?.startTime != null : currentLine?.syllables[k]?.startTime != null;

  return (
    <div
      data-testid="sync-overlay"
      className="absolute inset-0 z-10 flex flex-col items-center justify-center gap-4 p-6"
    >
      <div className="flex max-w-full flex-col items-center gap-3 rounded bg-blackout/80 px-6 py-4 text-center">
        {isSyncComplete ? (
          <>
            <div className="font-semibold text-lg text-neon-glow">{t("syncPanel.syncComplete")}</div>
            <div className="text-cloud text-sm">{t("syncPanel.syncCompleteDetail")}</div>
          </>
        ) : (
          <>
            <div className="flex flex-wrap justify-center gap-x-2 gap-y-1 font-semibold text-2xl">
              {currentLine?.syllables.map((syllable, k) => (
                <span
                  key={syllable.id}
                  data-stamped={stamped(k) ? "true" : "false"}
                  className={stamped(k) ? "text-neon-glow" : "text-whiteout/35"}
                >
                  {syllable.text}
                </span>
              ))}
            </div>
            {nextLineText !== null && (
              <div className="text-ash text-sm">
                <span className="mr-1.5">{t("preview.upcoming")}</span>
                <span>{nextLineText}</span>
              </div>
            )}
          </>
        )}
      </div>
      <div className="flex flex-wrap justify-center gap-4">
        <KeyHint
          keyName="Space"
          label={t(syncMode === "line" ? "syncPanel.keyHoldLine" : "syncPanel.keyTap")}
        />
        <KeyHint keyName="Enter" label={t("syncPanel.keyPlayPause")} />
        <KeyHint keyName="Esc" label={t("syncPanel.keyExit")} />
      </div>
    </div>
  );
}
