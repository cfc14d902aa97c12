// Whether the project has lines and at least one of them is synced.
import { useProjectStore } from "../../frame/store/projectStore";
import type { LyricsLine } from "./types";

export function isSyncReady(lines: readonly LyricsLine[]): boolean {
  return lines.some((line) => line.startTime !== null);
}

export function useSyncReady(): boolean {
  return useProjectStore((state) => isSyncReady(state.lines));
}
