// One row of the confirmed lyric list: number, sync mark, text, start time and the verse-break toggle.
import { Check, Circle, SeparatorHorizontal } from "lucide-react";
import { type MouseEvent, memo, useState } from "react";
import { useLanguage } from "../../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../../frame/store/projectStore";
import type { LyricsLine } from "../types";
import { formatLineTime } from "./formatLineTime";
import { VerseBreakMenu } from "./VerseBreakMenu";

export interface LyricsLineRowProps {
  line: LyricsLine;
  idx: number;
  isSelected: boolean;
  onRowClick: (idx: number) => void;
  // Absent for the first row, which always starts a verse.
  onToggleBreak?: (idx: number) => void;
}

export const LyricsLineRow = memo(function LyricsLineRow({
  line,
  idx,
  isSelected,
  onRowClick,
  onToggleBreak,
}: LyricsLineRowProps) {
  const { t } = useLanguage();
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const synced = line.startTime !== null;
  const breakTitle = t(line.isVerseStart ? "lyricsInput.btnVerseBreakRemove" : "lyricsInput.btnVerseBreak");

  const onContextMenu = (event: MouseEvent) => {
    if (!onToggleBreak) return;
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY });
  };

  return (
    <>
      {idx > 0 && line.isVerseStart && (
        <div className="flex items-center gap-2 px-1 pt-2 pb-1" data-verse-separator="">
          <span className="flex-1 border-graphite-light border-t border-dashed" />
          <span className="text-[10px] text-ash uppercase tracking-wider">{t("lyricsInput.verseLabel")}</span>
          <span className="flex-1 border-graphite-light border-t border-dashed" />
        </div>
      )}
      <div
        role="button"
        tabIndex={0}
        data-line-row={idx}
        aria-current={isSelected ? "true" : undefined}
        title={t(synced ? "lyricsInput.jumpTo" : "lyricsInput.lineNotSynced")}
        onClick={() => onRowClick(idx)}
        onKeyDown={(event) => {
          // While recording, Enter plays or pauses; the row neither seeks nor moves the recording.
          if (event.key === "Enter" && !useProjectStore.getState().isRecording) onRowClick(idx);
        }}
        onContextMenu={onContextMenu}
        className={`group flex cursor-pointer items-center gap-2 rounded px-2 py-1.5 text-xs ${
          isSelected ? "bg-neon-muted/40 text-whiteout" : "text-cloud hover:bg-graphite"
        }`}
      >
        <span className="w-6 shrink-0 text-right font-mono text-ash">{idx + 1}</span>
        {synced ? (
          <Check size={12} className="shrink-0 text-neon-glow" aria-label="synced" />
        ) : (
          <Circle size={10} className="shrink-0 text-graphite-light" aria-label="not synced" />
        )}
        <span className="min-w-0 flex-1 truncate">{line.text}</span>
        {line.startTime !== null && (
          <span className="shrink-0 font-mono text-[10px] text-ash">{formatLineTime(line.startTime)}</span>
        )}
        {onToggleBreak && (
          <button
            type="button"
            title={breakTitle}
            aria-label={breakTitle}
            aria-pressed={line.isVerseStart}
            onClick={(event) => {
              event.stopPropagation();
              onToggleBreak(idx);
            }}
            className={`shrink-0 cursor-pointer rounded p-0.5 ${
              line.isVerseStart
                ? "text-neon-glow"
                : "invisible text-ash hover:text-whiteout group-hover:visible"
            }`}
          >
            <SeparatorHorizontal size={12} />
          </button>
        )}
      </div>
      {menu && onToggleBreak && (
        <VerseBreakMenu
          x={menu.x}
          y={menu.y}
          isVerseStart={line.isVerseStart}
          onToggle={() => onToggleBreak(idx)}
          onClose={() => setMenu(null)}
        />
      )}
    </>
  );
});
