// The lyrics panel's own state: the text being typed, its debounced commit, and the editing, locked and
// confirmed states, with the page signals through which other parts hand it lyrics or ask it to confirm.
import { useCallback, useEffect, useRef, useState } from "react";
import { emitSignal, onSignal } from "../../../frame/bridge";
import { useProjectStore } from "../../../frame/store/projectStore";
import { showToast } from "../../../frame/widgets/toast";
import type { ImportedLyrics } from "../imported";
import { countRowsToSplit } from "../splitRows";

// A commit waits this long after the last change.
export const COMMIT_DELAY_MS = 500;

export interface LyricsInputState {
  isLocked: boolean;
  isConfirmed: boolean;
  localText: string;
  splitHintCount: number;
  handleImportedLyrics: (imported: ImportedLyrics) => void;
  handleManualText: (text: string) => void;
  handleResetConfirmed: () => void;
  handleEdit: () => void;
  handleToggleLock: () => void;
  confirm: () => void;
  dismissSplitHint: () => void;
}

// The earliest start over the syllables that have both times.
function firstSyncedStart(): number | null {
  let first: number | null = null;
  for (const line of useProjectStore.getState().lines) {
    for (const s of line.syllables) {
      if (s.startTime !== null && s.endTime !== null && (first === null || s.startTime < first)) {
        first = s.startTime;
      }
    }
  }
  return first;
}

const hasLines = () => useProjectStore.getState().lines.length > 0;

export function useLyricsInputState(
  lyricsInput: string,
  setLyricsInput: (text: string) => void,
  importLyrics: (imported: ImportedLyrics) => void,
  resetSync: () => void,
): LyricsInputState {
  const [isLocked, setIsLocked] = useState(false);
  const [isConfirmed, setIsConfirmed] = useState(false);
  const [localText, setLocalTextState] = useState(lyricsInput);
  const [splitHintCount, setSplitHintCount] = useState(0);
  // The value last given to localText, read synchronously by the commits.
  const latestText = useRef(lyricsInput);
  const commitTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Set once the timing warning has shown; cleared by every reset point (edit, reset, import, load).
  const warned = useRef(false);
  const pendingSeek = useRef<number | null>(null);
  const [seekRequest, setSeekRequest] = useState(0);

  const setLocalText = useCallback((text: string) => {
    latestText.current = text;
    setLocalTextState(text);
  }, []);

  const cancelCommit = useCallback(() => {
    if (commitTimer.current !== null) clearTimeout(commitTimer.current);
    commitTimer.current = null;
  }, []);

  // Commits the latest text at once when the store holds another.
  const commitNow = useCallback(() => {
    cancelCommit();
    if (latestText.current !== useProjectStore.getState().lyricsInput) setLyricsInput(latestText.current);
  }, [cancelCommit, setLyricsInput]);

  useEffect(() => {
    cancelCommit();
    if (isLocked || localText === lyricsInput) return;
    commitTimer.current = setTimeout(() => {
      commitTimer.current = null;
      setLyricsInput(localText);
    }, COMMIT_DELAY_MS);
    return cancelCommit;
  }, [localText, isLocked, lyricsInput, setLyricsInput, cancelCommit]);

  const handleManualText = useCallback(
    (text: string) => {
      const state = useProjectStore.getState();
      if (
        !warned.current &&
        text !== state.lyricsInput &&
        state.lines.some((line) => line.startTime !== null)
      ) {
        showToast("info", "lyricsInput.editResetsTiming");
        warned.current = true;
      }
      setLocalText(text);
      setSplitHintCount(0);
    },
    [setLocalText],
  );

  const confirm = useCallback(() => {
    commitNow();
    if (!hasLines()) return;
    setIsLocked(true);
    setIsConfirmed(true);
    setSplitHintCount(0);
  }, [commitNow]);

  const handleToggleLock = useCallback(() => {
    if (!isLocked) commitNow();
    setIsLocked((locked) => !locked);
  }, [isLocked, commitNow]);

  const handleEdit = useCallback(() => {
    setLocalText(useProjectStore.getState().lyricsInput);
    setIsLocked(false);
    setIsConfirmed(false);
    warned.current = false;
  }, [setLocalText]);

  const handleResetConfirmed = useCallback(() => {
    cancelCommit();
    if (isConfirmed) {
      resetSync();
      setLocalText(useProjectStore.getState().lyricsInput);
    } else {
      setLocalText("");
      setLyricsInput("");
    }
    setIsLocked(false);
    setIsConfirmed(false);
    setSplitHintCount(0);
    warned.current = false;
  }, [isConfirmed, cancelCommit, resetSync, setLyricsInput, setLocalText]);

  const handleImportedLyrics = useCallback(
    (imported: ImportedLyrics) => {
      cancelCommit();
      emitSignal("mirolune:pause-playback");
      importLyrics(imported);
      setLocalText(imported.text);
      const timed =
        (imported.timedRows?.length ?? 0) > 0 &&
        useProjectStore.getState().lines.some((line) => line.startTime !== null);
      if (timed && !useProjectStore.getState().mediaUrl) {
        pendingSeek.current = firstSyncedStart();
        setSeekRequest((n) => n + 1);
      }
      setIsConfirmed(timed);
      setIsLocked(timed);
      setSplitHintCount(timed ? 0 : countRowsToSplit(imported.text));
      warned.current = false;
    },
    [cancelCommit, importLyrics, setLocalText],
  );

  // The seek after a timed import waits until the panel shows the imported lines.
  useEffect(() => {
    if (seekRequest === 0 || pendingSeek.current === null) return;
    const time = pendingSeek.current;
    pendingSeek.current = null;
    emitSignal("mirolune:seek", { time });
  }, [seekRequest]);

  const dismissSplitHint = useCallback(() => setSplitHintCount(0), []);

  // The signal listeners always call the newest handlers.
  const handlers = useRef({ handleImportedLyrics, confirm, isConfirmed });
  handlers.current = { handleImportedLyrics, confirm, isConfirmed };

  useEffect(() => {
    const stops = [
      onSignal("mirolune:project-loaded", () => {
        cancelCommit();
        setLocalText(useProjectStore.getState().lyricsInput);
        const confirmed = hasLines();
        setIsConfirmed(confirmed);
        setIsLocked(confirmed);
        setSplitHintCount(0);
        warned.current = false;
      }),
      onSignal("mirolune:lyrics-text", (detail) => {
        const imported: ImportedLyrics =
          "imported" in detail ? (detail.imported as ImportedLyrics) : { text: detail.text };
        if (imported?.text) handlers.current.handleImportedLyrics(imported);
      }),
      onSignal("mirolune:confirm-lyrics", () => {
        if (!handlers.current.isConfirmed) handlers.current.confirm();
      }),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, [cancelCommit, setLocalText]);

  return {
    isLocked,
    isConfirmed,
    localText,
    splitHintCount,
    handleImportedLyrics,
    handleManualText,
    handleResetConfirmed,
    handleEdit,
    handleToggleLock,
    confirm,
    dismissSplitHint,
  };
}
