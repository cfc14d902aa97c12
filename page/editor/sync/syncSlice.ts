// The sync slice: the recording position, the playback flags and the timeline clock.
import type { SliceCreator } from "../../frame/store/types";
import { createSyncActions } from "./syncActions";

export type SyncMode = "word" | "line";

export interface SyncState {
  // The recording position; the syllable index may equal the line's syllable count.
  currentLineIndex: number;
  currentSyllableIndex: number;
  isPlaying: boolean;
  // Timeline seconds, written by the playback clock and the free clock.
  currentTime: number;
  // The media end (largest offset + duration over the tracks); 0 without tracks.
  duration: number;
  // Scales the free clock.
  playbackRate: number;
  isRecording: boolean;
  syncMode: SyncMode;
}

export const initialSyncState: SyncState = {
  currentLineIndex: 0,
  currentSyllableIndex: 0,
  isPlaying: false,
  currentTime: 0,
  duration: 0,
  playbackRate: 1,
  isRecording: false,
  syncMode: "word",
};

// Plain setters: each stores its one value and does nothing else.
export interface SyncSetters {
  setSyncMode: (mode: SyncMode) => void;
  setIsPlaying: (isPlaying: boolean) => void;
  setCurrentTime: (time: number) => void;
  setDuration: (duration: number) => void;
  setPlaybackRate: (rate: number) => void;
  setIsRecording: (isRecording: boolean) => void;
}

// Keyboard-sync actions; their bodies are in syncActions.ts.
export interface SyncActions {
  startSyllableSync: (t: number) => void;
  endSyllableSync: (t: number) => void;
  finalizeCurrentLine: (t: number) => void;
  setCurrentLineIndex: (l: number) => void;
  clearSyncFromLine: (l: number) => void;
  jumpToSyllable: (l: number, k: number) => void;
  resetSync: () => void;
}

export type SyncSlice = SyncState & SyncSetters & SyncActions;

export const createSyncSlice: SliceCreator<SyncSlice> = (set, get) => ({
  ...initialSyncState,
  setSyncMode: (syncMode) => set({ syncMode }),
  setIsPlaying: (isPlaying) => set({ isPlaying }),
  setCurrentTime: (currentTime) => set({ currentTime }),
  setDuration: (duration) => set({ duration }),
  setPlaybackRate: (playbackRate) => set({ playbackRate }),
  setIsRecording: (isRecording) => set({ isRecording }),
  // -- keyboard-sync actions
  ...createSyncActions(set, get),
});
