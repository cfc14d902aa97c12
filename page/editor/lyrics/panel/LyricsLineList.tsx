// The confirmed lyric lines; a click makes a line current and, when it is synced, seeks to its start.
import { useCallback } from "react";
import { emitSignal } from "../../../frame/bridge";
import { useLanguage } from "../../../frame/i18n/LanguageProvider";
import { type ProjectView, useProjectSelector, useProjectStore } from "../../../frame/store/projectStore";
import { LyricsLineRow } from "./LyricsLineRow";

const selectList = (s: ProjectView) => ({
  lines: s.lines,
  currentLineIndex: s.currentLineIndex,
  toggleVerseBreak: s.toggleVerseBreak,
});

export function LyricsLineList() {
  const { t } = useLanguage();
  const { lines, currentLineIndex, toggleVerseBreak } = useProjectSelector(selectList);

  const onRowClick = useCallback((idx: number) => {
    const state = useProjectStore.getState();
    state.setCurrentLineIndex(idx);
    const start = state.lines[idx]?.startTime ?? null;
    if (start !== null) emitSignal("mirolune:seek", { time: start });
  }, []);

  if (lines.length === 0)
    return <p className="py-6 text-center text-ash text-xs">{t("lyricsInput.noLines")}</p>;
  return (
    <div className="flex flex-col" data-lyrics-lines="">
      {lines.map((line, idx) => (
        <LyricsLineRow
          key={line.id}
          line={line}
          idx={idx}
          isSelected={idx === currentLineIndex}
          onRowClick={onRowClick}
          onToggleBreak={idx > 0 ? toggleVerseBreak : undefined}
        />
      ))}
    </div>
  );
}
