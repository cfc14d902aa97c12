// Export telemetry: attempts to export a video or save a subtitle file, queued and sent to the account service.

export type ExportStatus = "succeeded" | "failed" | "cancelled";

export interface VideoExportAttempt {
  alpha: boolean;
  resolution: string;
  mediaDurationSeconds: number;
  userId: string | null;
}

export type VideoExportReporter = (
  status: ExportStatus,
  errorCode?: string | null,
  pipeline?: string | null,
  error?: unknown,
) => void;

export function reportVideoExport(_attempt: VideoExportAttempt): VideoExportReporter {
  return () => {};
}

export function reportSubtitleSave(
  _format: string,
  _userId: string | null,
  _status: ExportStatus,
  _error?: unknown,
): void {}

export async function flushTelemetry(): Promise<void> {}
