// The record button: stops a recording, or opens the sync-mode menu whose pick starts one.
import { Circle, Square } from "lucide-react";
import { useRef, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useDismiss } from "../../frame/widgets/useDismiss";
import type { SyncMode } from "./syncSlice";

export interface RecordButtonProps {
  isRecording: boolean;
  disabled: boolean;
  syncMode: SyncMode;
  onStart: (mode: SyncMode) => void;
  onStop: () => void;
}

const MODES: readonly { mode: SyncMode; label: string; description: string }[] = [
  { mode: "word", label: "preview.syncModeWord", description: "preview.syncModeWordDesc" },
  { mode: "line", label: "preview.syncModeLine", description: "preview.syncModeLineDesc" },
];

export function RecordButton({ isRecording, disabled, syncMode, onStart, onStop }: RecordButtonProps) {
  const { t } = useLanguage();
  const [menuOpen, setMenuOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  useDismiss(rootRef, { enabled: menuOpen, onDismiss: () => setMenuOpen(false) });

  const onClick = () => {
    if (isRecording) onStop();
    else setMenuOpen((open) => !open);
  };

  return (
    <div ref={rootRef} className="relative">
      <button
        type="button"
        data-tour-target="sync-start"
        title={t(isRecording ? "preview.btnStopRecord" : "preview.btnRecord")}
        aria-label={t(isRecording ? "preview.btnStopRecord" : "preview.btnRecord")}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        disabled={disabled}
        onClick={onClick}
        className={`flex h-10 w-10 items-center justify-center rounded-full border transition-all-custom disabled:cursor-not-allowed disabled:opacity-40 ${
          isRecording
            ? "border-system-warning bg-system-warning/20 text-system-warning"
            : "border-graphite-light bg-graphite text-system-warning hover:bg-neon-muted/40"
        }`}
      >
        {isRecording ? <Square size={14} fill="currentColor" /> : <Circle size={16} fill="currentColor" />}
      </button>
      {menuOpen && !isRecording && (
        <div
          role="menu"
          className="-translate-x-1/2 absolute bottom-full left-1/2 z-20 mb-2 w-60 rounded border border-graphite-light bg-graphite-deep p-1.5 shadow-lg"
        >
          <div className="px-2 py-1 font-semibold text-ash text-xs">{t("preview.syncModeTitle")}</div>
          {MODES.map(({ mode, label, description }) => (
            <button
              key={mode}
              type="button"
              role="menuitemradio"
              aria-checked={mode === syncMode}
              onClick={() => {
                setMenuOpen(false);
                onStart(mode);
              }}
              className={`flex w-full flex-col items-start rounded px-2 py-1.5 text-left hover:bg-graphite-light ${
                mode === syncMode ? "bg-neon-muted/40 text-neon-glow" : "text-whiteout"
              }`}
            >
              <span className="font-semibold text-sm">{t(label)}</span>
              <span className="text-pewter text-xs">{t(description)}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
