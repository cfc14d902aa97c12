// The import panel's rules: which dropped files are taken, how the progress bar moves, the one
// self-update and repeat after a failed import, and when the daily self-update is due.
import { type SelfUpdateResult, YoutubeCancelledError } from "../youtube/youtubeClient";

export const CREEP_TICK_MS = 250;
export const CREEP_TARGET = 98;
export const CREEP_STEP = 0.015;
/** Host progress events never take the bar beyond this; "finishing" shows from here on. */
export const EVENT_PROGRESS_CAP = 95;
export const DAILY_UPDATE_INTERVAL_MS = 86_400_000;
export const YTDLP_UPDATE_KEY = "mirolune.ytdlpUpdateCheckedAt";

/** The first video and the first audio file of a choice, video first; other files are ignored. */
export function pickMediaFiles<T extends Pick<File, "type">>(files: readonly T[]): T[] {
  const video = files.find((f) => f.type.startsWith("video/"));
  const audio = files.find((f) => f.type.startsWith("audio/"));
  return [video, audio].filter((f): f is T => f !== undefined);
}

/** A progress event can raise the bar, never lower it, and never beyond the cap. */
export function raiseProgress(current: number, event: number): number {
  const next = Number.isFinite(event) ? Math.min(event, EVENT_PROGRESS_CAP) : current;
  return Math.max(current, next);
}

/** One creep tick: a small part of the remaining gap to the target, which it never reaches. */
export function creepProgress(current: number): number {
  return current < CREEP_TARGET ? current + (CREEP_TARGET - current) * CREEP_STEP : current;
}

/** The time of the last daily self-update attempt; 0 when missing or unreadable. */
export function lastUpdateCheck(storage: Pick<Storage, "getItem"> | undefined): number {
  try {
    const value = Number(storage?.getItem(YTDLP_UPDATE_KEY) ?? "");
    return Number.isFinite(value) ? value : 0;
  } catch {
    return 0;
  }
}

export function dailyUpdateDue(lastCheck: number, now: number): boolean {
  return now - lastCheck >= DAILY_UPDATE_INTERVAL_MS;
}

export type ImportOutcome =
  | { kind: "done"; file: File }
  | { kind: "cancelled" }
  | { kind: "failed"; error: unknown };

export interface ImportAttemptSteps {
  /** One import; it reports host progress through `onProgress`. */
  importOnce: (onProgress: (percent: number) => void) => Promise<File>;
  selfUpdate: () => Promise<SelfUpdateResult | null>;
  setProgress: (change: (current: number) => number) => void;
  setRecovering: (flag: boolean) => void;
  /** Whether the user cancelled; the host forgets a cancel once its download has ended. */
  isCancelled: () => boolean;
}

const isCancelError = (error: unknown) =>
  error instanceof YoutubeCancelledError || (error as Error)?.name === "YoutubeCancelledError";

/**
 * Runs an import; after a failure (not a cancel) it updates the downloader once and, when that installed
 * a new version, repeats the import once from 0. A cancel at any point, the self-update included, ends
 * it as cancelled: nothing is passed on and no repeat starts.
 */
export async function runImportAttempts(steps: ImportAttemptSteps, retried = false): Promise<ImportOutcome> {
  try {
    const file = await steps.importOnce((p) => steps.setProgress((current) => raiseProgress(current, p)));
    if (steps.isCancelled()) return { kind: "cancelled" };
    steps.setProgress(() => 100);
    return { kind: "done", file };
  } catch (error) {
    if (isCancelError(error) || steps.isCancelled()) return { kind: "cancelled" };
    if (!retried) {
      steps.setRecovering(true);
      const update = await steps.selfUpdate();
      steps.setRecovering(false);
      if (steps.isCancelled()) return { kind: "cancelled" };
      if (update?.updated) {
        steps.setProgress(() => 0);
        return runImportAttempts(steps, true);
      }
    }
    return { kind: "failed", error };
  }
}
