// The lyrics pane: typing, importing, confirming and listing the lyrics.
import { useLanguage } from "../../../frame/i18n/LanguageProvider";
import { type ProjectView, useProjectSelector } from "../../../frame/store/projectStore";
import { afterTypedKeys, keepTypingFocus } from "../../../frame/typedKeys";
import { LyricsLineList } from "./LyricsLineList";
import { LyricsToolbar } from "./LyricsToolbar";
import { useLyricsInputState } from "./useLyricsInputState";

const selectPanel = (s: ProjectView) => ({
  lyricsInput: s.lyricsInput,
  setLyricsInput: s.setLyricsInput,
  importLyrics: s.importLyrics,
  lines: s.lines,
  resetSync: s.resetSync,
  currentLineIndex: s.currentLineIndex,
  toggleVerseBreak: s.toggleVerseBreak,
});

export function LyricsInput() {
  const { t } = useLanguage();
  const store = useProjectSelector(selectPanel);
  const panel = useLyricsInputState(
    store.lyricsInput,
    store.setLyricsInput,
    store.importLyrics,
    store.resetSync,
  );
  const totalSyllables = store.lines.reduce((sum, line) => sum + line.syllables.length, 0);

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3" data-tour-target="lyrics-input">
      <div className="flex items-center gap-2">
        <h2 className="font-semibold text-sm text-whiteout">{t("lyricsInput.title")}</h2>
        <div className="flex-1">
          <LyricsToolbar
            linesCount={store.lines.length}
            totalSyllablesCount={totalSyllables}
            isConfirmed={panel.isConfirmed}
            isLocked={panel.isLocked}
            localText={panel.localText}
            onManualText={panel.handleManualText}
            onImportedText={panel.handleImportedLyrics}
            splitHintCount={panel.splitHintCount}
            onDismissSplitHint={panel.dismissSplitHint}
            lines={store.lines}
            currentLineIndex={store.currentLineIndex}
            onToggleVerseBreak={store.toggleVerseBreak}
            onResetConfirmed={panel.handleResetConfirmed}
            onEdit={panel.handleEdit}
            onToggleLock={panel.handleToggleLock}
          />
        </div>
      </div>
      {panel.isConfirmed ? (
        <LyricsLineList />
      ) : (
        <>
          <textarea
            value={panel.localText}
            disabled={panel.isLocked}
            placeholder={t("lyricsInput.placeholder")}
            onChange={(event) => panel.handleManualText(event.target.value)}
            spellCheck={false}
            className="min-h-[240px] flex-1 resize-none rounded border border-graphite-light bg-graphite-deep p-3 font-mono text-cloud text-xs leading-relaxed outline-none focus:border-neon-glow disabled:opacity-60"
          />
          <button
            type="button"
            disabled={panel.localText.trim() === ""}
            onMouseDown={keepTypingFocus}
            onClick={(event) => afterTypedKeys(event.timeStamp, panel.confirm)}
            className="cursor-pointer rounded bg-neon-glow py-2 font-semibold text-blackout text-xs disabled:cursor-not-allowed disabled:opacity-40"
          >
            {t("lyricsInput.btnConfirm")}
          </button>
        </>
      )}
    </div>
  );
}
