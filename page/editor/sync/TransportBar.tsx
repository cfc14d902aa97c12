// The control bar under the preview: play or pause, and the record button.
import { Pause, Play } from "lucide-react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { RecordButton } from "./RecordButton";
import type { SyncMode } from "./syncSlice";

export interface TransportBarProps {
  isPlaying: boolean;
  isRecording: boolean;
  mediaUrl: string | null;
  canPlay: boolean;
  syncMode: SyncMode;
  onTogglePlay: () => void;
  onToggleRecord: () => void;
  onSyncModeChange: (mode: SyncMode) => void;
}

export function TransportBar({
  isPlaying,
  isRecording,
  mediaUrl,
  canPlay,
  syncMode,
  onTogglePlay,
  onToggleRecord,
  onSyncModeChange,
}: TransportBarProps) {
  const { t } = useLanguage();
  const playTitle = t(isPlaying ? "syncPanel.btnPause" : "syncPanel.btnPlay");
  return (
    <div className="flex h-14 items-center justify-center gap-3">
      <button
        type="button"
        title={playTitle}
        aria-label={playTitle}
        disabled={!canPlay}
        onClick={onTogglePlay}
        className="flex h-10 w-10 items-center justify-center rounded-full bg-neon-glow text-blackout transition-all-custom disabled:cursor-not-allowed disabled:opacity-40"
      >
        {isPlaying ? <Pause size={16} fill="currentColor" /> : <Play size={16} fill="currentColor" />}
      </button>
      <RecordButton
        isRecording={isRecording}
        disabled={!mediaUrl}
        syncMode={syncMode}
        onStart={(mode) => {
          onSyncModeChange(mode);
          onToggleRecord();
        }}
        onStop={onToggleRecord}
      />
    </div>
  );
}
