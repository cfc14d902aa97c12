// The lyrics panel's tool row: tips, text tools, import, verse break, reset, and lock or edit.
import {
  ArrowLeftRight,
  FileUp,
  Lock,
  Pencil,
  RotateCcw,
  Scissors,
  SeparatorHorizontal,
  Unlock,
} from "lucide-react";
import { type MouseEvent, type ReactNode, useRef, useState } from "react";
import { useLanguage } from "../../../frame/i18n/LanguageProvider";
import { afterTypedKeys, keepTypingFocus } from "../../../frame/typedKeys";
import { InfoButton } from "../../../frame/widgets/Tooltip";
import { useDismiss } from "../../../frame/widgets/useDismiss";
import { swapLanguages } from "../grammar";
import type { ImportedLyrics } from "../imported";
import { splitLongRows } from "../splitRows";
import type { LyricsLine } from "../types";
import { LyricsFilePicker } from "./LyricsFilePicker";
import { useLyricsFileImport } from "./useLyricsFileImport";

export interface LyricsToolbarProps {
  linesCount: number;
  totalSyllablesCount: number;
  isConfirmed: boolean;
  isLocked: boolean;
  localText: string;
  onManualText: (text: string) => void;
  onImportedText: (imported: ImportedLyrics) => void;
  splitHintCount: number;
  onDismissSplitHint: () => void;
  lines: LyricsLine[];
  currentLineIndex: number;
  onToggleVerseBreak: (l: number) => void;
  onResetConfirmed: () => void;
  onEdit: () => void;
  onToggleLock: () => void;
}

function ToolButton({
  title,
  disabled,
  active,
  onMouseDown,
  onClick,
  children,
}: {
  title: string;
  disabled?: boolean;
  active?: boolean;
  onMouseDown?: (event: MouseEvent) => void;
  onClick: (event: MouseEvent) => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      aria-pressed={active}
      disabled={disabled}
      onMouseDown={onMouseDown}
      onClick={onClick}
      className={`flex h-7 w-7 cursor-pointer items-center justify-center rounded border transition-colors disabled:cursor-not-allowed disabled:opacity-30 ${
        active
          ? "border-neon-glow bg-neon-muted/40 text-neon-glow"
          : "border-graphite-light text-cloud hover:border-neon-glow hover:text-whiteout"
      }`}
    >
      {children}
    </button>
  );
}

// A small box under a tool that closes on Escape or a press outside it.
function Popover({ onClose, children }: { onClose: () => void; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, { enabled: true, onDismiss: onClose });
  return (
    <div
      ref={ref}
      className="absolute top-full right-0 z-30 mt-2 w-64 rounded border border-graphite-light bg-graphite-deep p-3 text-xs shadow-lg"
    >
      {children}
    </div>
  );
}

export function LyricsToolbar(props: LyricsToolbarProps) {
  const { t } = useLanguage();
  const [resetOpen, setResetOpen] = useState(false);
  const importer = useLyricsFileImport(props.onImportedText);
  const { isConfirmed, isLocked, localText, lines, currentLineIndex } = props;
  const currentLine = lines[currentLineIndex];
  const split = () => {
    props.onManualText(splitLongRows(localText));
    props.onDismissSplitHint();
  };

  return (
    <div className="flex items-center gap-1.5">
      <InfoButton>
        <p>
          {"💡 "}
          <strong>{t("lyricsInput.tipLabel")}</strong> {t("lyricsInput.tip")}
        </p>
        <p>
          {"🈁 "}
          {t("lyricsInput.tipRuby")}
        </p>
        <p>
          {"🈶 "}
          {t("lyricsInput.tipCjk")}
        </p>
        {props.linesCount > 0 && (
          <p>
            {"📊 "}
            {t("lyricsInput.totalLines")} {props.linesCount} {"| "}
            {t("lyricsInput.totalWords")} {props.totalSyllablesCount}
          </p>
        )}
      </InfoButton>
      <div className="flex-1" />
      {!isConfirmed && (
        <>
          {localText.includes("|") && (
            <ToolButton
              title={t("lyricsInput.btnSwapLang")}
              disabled={isLocked}
              onClick={() => props.onManualText(swapLanguages(localText))}
            >
              <ArrowLeftRight size={14} />
            </ToolButton>
          )}
          <div className="relative">
            <ToolButton
              title={t("lyricsInput.btnSplit")}
              disabled={isLocked || localText.trim() === ""}
              onClick={split}
            >
              <Scissors size={14} />
            </ToolButton>
            {props.splitHintCount > 0 && !isLocked && (
              <Popover onClose={props.onDismissSplitHint}>
                <p className="text-cloud" data-split-hint="">
                  <strong className="text-neon-glow">{props.splitHintCount}</strong>{" "}
                  {t("lyricsInput.splitHintLines")}
                </p>
                <p className="mt-1 text-ash">{t("lyricsInput.splitHintBody")}</p>
                <div className="mt-2 flex justify-end gap-2">
                  <button
                    type="button"
                    onClick={props.onDismissSplitHint}
                    className="cursor-pointer rounded px-2 py-1 text-ash hover:text-whiteout"
                  >
                    {t("lyricsInput.splitHintDismiss")}
                  </button>
                  <button
                    type="button"
                    onClick={split}
                    className="cursor-pointer rounded bg-neon-glow px-2 py-1 font-semibold text-blackout"
                  >
                    {t("lyricsInput.splitHintApply")}
                  </button>
                </div>
              </Popover>
            )}
          </div>
          <ToolButton
            title={t("lyricsInput.btnImport")}
            disabled={isLocked || importer.isReading}
            onClick={importer.openPicker}
          >
            <FileUp size={14} />
          </ToolButton>
        </>
      )}
      {isConfirmed && (
        <ToolButton
          title={t(
            currentLine?.isVerseStart ? "lyricsInput.btnVerseBreakRemove" : "lyricsInput.btnVerseBreak",
          )}
          disabled={currentLineIndex <= 0}
          active={currentLineIndex > 0 && currentLine?.isVerseStart === true}
          onClick={() => props.onToggleVerseBreak(currentLineIndex)}
        >
          <SeparatorHorizontal size={14} />
        </ToolButton>
      )}
      <div className="relative">
        <ToolButton title={t("lyricsInput.resetTitle")} onClick={() => setResetOpen((open) => !open)}>
          <RotateCcw size={14} />
        </ToolButton>
        {resetOpen && (
          <Popover onClose={() => setResetOpen(false)}>
            <p className="text-cloud">{t("lyricsInput.confirmReset")}</p>
            <div className="mt-3 flex justify-end gap-2">
              <button
                type="button"
                onClick={() => setResetOpen(false)}
                className="cursor-pointer rounded px-2 py-1 text-ash hover:text-whiteout"
              >
                {t("toast.btnCancel")}
              </button>
              <button
                type="button"
                onClick={() => {
                  setResetOpen(false);
                  props.onResetConfirmed();
                }}
                className="cursor-pointer rounded bg-system-warning px-2 py-1 font-semibold text-whiteout"
              >
                {t("toast.btnConfirm")}
              </button>
            </div>
          </Popover>
        )}
      </div>
      {isConfirmed ? (
        <ToolButton title={t("lyricsInput.btnEdit")} onClick={props.onEdit}>
          <Pencil size={14} />
        </ToolButton>
      ) : (
        <ToolButton
          title={t(isLocked ? "lyricsInput.btnEdit" : "lyricsInput.btnLock")}
          active={isLocked}
          onMouseDown={keepTypingFocus}
          onClick={(event) => afterTypedKeys(event.timeStamp, props.onToggleLock)}
        >
          {isLocked ? <Lock size={14} /> : <Unlock size={14} />}
        </ToolButton>
      )}
      <LyricsFilePicker importer={importer} />
    </div>
  );
}
