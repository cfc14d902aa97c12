// The keyboard-sync controller of the preview: play and pause of the master element, the recording
// toggle and the key handlers. Every stamp is the store's currentTime when the key is handled.
import { type RefObject, useCallback, useEffect, useMemo, useRef } from "react";
import { emitSignal, onSignal } from "../../frame/bridge";
import { type ProjectView, useProjectSelector, useProjectStore } from "../../frame/store/projectStore";
import { showToast } from "../../frame/widgets/toast";
import type { LyricsLine } from "../lyrics/types";
import type { SyncMode } from "./syncSlice";
import { useSyncKeys } from "./useSyncKeys";

const selectController = (s: ProjectView) => ({
  lines: s.lines,
  currentLineIndex: s.currentLineIndex,
  currentSyllableIndex: s.currentSyllableIndex,
  isPlaying: s.isPlaying,
  playbackRate: s.playbackRate,
  isRecording: s.isRecording,
  setIsRecording: s.setIsRecording,
  syncMode: s.syncMode,
  setSyncMode: s.setSyncMode,
  mediaUrl: s.mediaUrl,
});

export function isSyncCompleteAt(lines: readonly LyricsLine[], l: number, k: number): boolean {
  if (l >= lines.length) return true;
  return l === lines.length - 1 && k >= lines[l].syllables.length;
}

function startElement(element: HTMLMediaElement): void {
  element.play()?.catch((reason) => console.warn("Media play failed:", reason));
}

export interface SyncController {
  lines: LyricsLine[];
  currentLineIndex: number;
  currentSyllableIndex: number;
  isPlaying: boolean;
  playbackRate: number;
  isRecording: boolean;
  setIsRecording: (value: boolean) => void;
  syncMode: SyncMode;
  setSyncMode: (mode: SyncMode) => void;
  mediaUrl: string | null;
  currentLine: LyricsLine | null;
  nextLineText: string | null;
  handleTogglePlay: () => void;
  handleRateChange: (rate: number) => void;
  handleToggleRecord: () => void;
  handleBackOneWord: () => void;
  isSyncComplete: boolean;
}

export function useSyncController(
  mediaRef: RefObject<HTMLMediaElement | null>,
  timelineDuration: number,
): SyncController {
  const view = useProjectSelector(selectController);
  // Set by a handled Space press, cleared by the release that uses it: a lone release does nothing.
  const downSeen = useRef(false);
  const durationRef = useRef(timelineDuration);
  durationRef.current = timelineDuration;

  const handleTogglePlay = useCallback(() => {
    if (durationRef.current <= 0) return;
    const state = useProjectStore.getState();
    const element = mediaRef.current;
    if (state.isPlaying) {
      element?.pause();
      state.setIsPlaying(false);
      return;
    }
    if (state.mediaUrl) {
      if (element) startElement(element);
    } else if (state.currentTime >= durationRef.current) {
      state.setCurrentTime(0);
    }
    useProjectStore.getState().setIsPlaying(true);
  }, [mediaRef]);

  const handleSyncStart = useCallback(() => {
    const state = useProjectStore.getState();
    if (!state.mediaUrl) return;
    const element = mediaRef.current;
    if (!state.isPlaying && element) {
      startElement(element);
      state.setIsPlaying(true);
    }
    if (element) {
      const now = useProjectStore.getState();
      now.startSyllableSync(now.currentTime);
    }
    downSeen.current = true;
  }, [mediaRef]);

  const handleSyncEnd = useCallback(() => {
    const state = useProjectStore.getState();
    if (!state.mediaUrl || !downSeen.current) return;
    if (mediaRef.current) state.endSyllableSync(state.currentTime);
    downSeen.current = false;
  }, [mediaRef]);

  const stopRecording = useCallback(() => {
    const state = useProjectStore.getState();
    state.setIsRecording(false);
    state.finalizeCurrentLine(state.currentTime);
    const element = mediaRef.current;
    if (element && !element.paused) {
      element.pause();
      useProjectStore.getState().setIsPlaying(false);
    }
  }, [mediaRef]);

  const handleBackOneWord = useCallback(() => {
    const {
      lines,
      currentLineIndex: l,
      currentSyllableIndex: k,
      syncMode,
      jumpToSyllable,
    } = useProjectStore.getState();
    if (syncMode === "line") {
      if (lines[l]?.startTime != null) jumpToSyllable(l, 0);
      else if (l > 0) jumpToSyllable(l - 1, 0);
      return;
    }
    if (k > 0) jumpToSyllable(l, k - 1);
    else if (l > 0 && lines[l - 1]) jumpToSyllable(l - 1, lines[l - 1].syllables.length - 1);
  }, []);

  const handleRateChange = useCallback(
    (rate: number) => {
      useProjectStore.getState().setPlaybackRate(rate);
      if (mediaRef.current) mediaRef.current.playbackRate = rate;
    },
    [mediaRef],
  );

  const handleToggleRecord = useCallback(() => {
    const before = useProjectStore.getState();
    if (!before.mediaUrl) return;
    if (before.isRecording) {
      stopRecording();
      return;
    }
    // The lyrics panel commits its text inside this call.
    emitSignal("mirolune:confirm-lyrics");
    const state = useProjectStore.getState();
    const l = state.currentLineIndex;
    if (l >= state.lines.length) {
      showToast("info", "preview.selectLineFirst");
      return;
    }
    if (state.lines[l].startTime !== null) state.clearSyncFromLine(l);
    useProjectStore.getState().setIsRecording(true);
    if (!useProjectStore.getState().isPlaying) handleTogglePlay();
  }, [stopRecording, handleTogglePlay]);

  useEffect(
    () =>
      onSignal("mirolune:pause-playback", () => {
        const element = mediaRef.current;
        if (element && !element.paused) element.pause();
        const state = useProjectStore.getState();
        if (state.isPlaying) state.setIsPlaying(false);
      }),
    [mediaRef],
  );

  useSyncKeys(view.isRecording, {
    handleSyncStart,
    handleSyncEnd,
    handleTogglePlay,
    handleBackOneWord,
    stopRecording,
  });

  const { lines, currentLineIndex, currentSyllableIndex } = view;
  return useMemo(
    () => ({
      ...view,
      currentLine: lines[currentLineIndex] ?? null,
      nextLineText: lines[currentLineIndex + 1]?.text ?? null,
      handleTogglePlay,
      handleRateChange,
      handleToggleRecord,
      handleBackOneWord,
      isSyncComplete: isSyncCompleteAt(lines, currentLineIndex, currentSyllableIndex),
    }),
    [
      view,
      lines,
      currentLineIndex,
      currentSyllableIndex,
      handleTogglePlay,
      handleRateChange,
      handleToggleRecord,
      handleBackOneWord,
    ],
  );
}
