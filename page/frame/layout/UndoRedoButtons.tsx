// The header's undo and redo buttons.
import { Redo2, Undo2 } from "lucide-react";
import { runRedo, runUndo } from "../../editor/lyrics/undoRedo";
import { useLanguage } from "../i18n/LanguageProvider";
import { useProjectSelector } from "../store/projectStore";

export const headerButtonClass =
  "inline-flex cursor-pointer items-center gap-1.5 rounded border border-graphite-light bg-blackout px-3 py-1.5 text-xs font-semibold text-whiteout/70 transition-colors hover:border-neon-glow hover:bg-neon-glow/10 hover:text-whiteout disabled:cursor-default disabled:opacity-20 disabled:hover:border-graphite-light disabled:hover:bg-blackout disabled:hover:text-whiteout/70";

const selectHistoryFlags = (view: { canUndo: boolean; canRedo: boolean }) => ({
  canUndo: view.canUndo,
  canRedo: view.canRedo,
});

export function UndoRedoButtons() {
  const { t } = useLanguage();
  const { canUndo, canRedo } = useProjectSelector(selectHistoryFlags);
  return (
    <>
      <button
        type="button"
        className={headerButtonClass}
        disabled={!canUndo}
        onClick={runUndo}
        title={`${t("header.undo")} (Ctrl+Z)`}
      >
        <Undo2 size={12} />
        {t("header.undo")}
      </button>
      <button
        type="button"
        className={headerButtonClass}
        disabled={!canRedo}
        onClick={runRedo}
        title={`${t("header.redo")} (Ctrl+Y)`}
      >
        <Redo2 size={12} />
        {t("header.redo")}
      </button>
    </>
  );
}
