// Export telemetry: attempts to export a video or save a subtitle file, queued in page storage and sent to the
// account service one at a time, oldest first. Reporting never throws to its callers and never delays them.
import { isDesktop } from "../bridge";
import { apiBaseUrl } from "./config";
import { readDeviceCredential } from "./deviceCredential";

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

export interface ExportEvent {
  kind: "video" | "subtitle";
  attemptId: string;
  anonymousId: string;
  expectedUserId: string | null;
  deviceId: string | null;
  platform: "desktop" | "web";
  pipeline: string | null;
  format: string;
  resolution: string | null;
  mediaDurationSeconds: number | null;
  status: "started" | ExportStatus;
  elapsedMs?: number | null;
  errorCode?: string;
  errorDetail?: string;
}

export const ANONYMOUS_ID_KEY = "mirolune.export-anonymous-id";
export const EVENTS_KEY = "mirolune.export-events";
export const MAX_PENDING_EVENTS = 100;
export const REQUEST_TIMEOUT_MS = 5000;
export const MAX_ERROR_TEXT = 500;

// ---- error text

const URL_PATTERN = /https?:\/\/\S+/gi;
// From a drive letter or a leading "\\" up to a quote, a backquote or a line break: blanks do not end a path.
const WINDOWS_PATH_PATTERN = /(?:[A-Za-z]:\\|\\\\)[^"'`\r\n]*/g;
const UNIX_PATH_PATTERN = /\/(?:Users|home|private|tmp|var|Volumes|mnt)\/[^"'`\r\n]*/g;
// biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what this removes
const CONTROL_PATTERN = /[\u0000-\u001f\u007f]/g;

/** The text of an error that is safe to send (no addresses, no paths, no control characters), or nothing. */
export function scrubErrorText(error: unknown): string | undefined {
  let text = "";
  if (error instanceof Error) text = String(error.message ?? "");
  else if (typeof error === "string") text = error;
  const scrubbed = text
    .replace(URL_PATTERN, "[url]")
    .replace(WINDOWS_PATH_PATTERN, "[path]")
    .replace(UNIX_PATH_PATTERN, "[path]")
    .replace(CONTROL_PATTERN, " ")
    .replace(/\s+/g, " ")
    .trim();
  return scrubbed === "" ? undefined : scrubbed.slice(0, MAX_ERROR_TEXT);
}

// ---- identity

function randomUuid(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function loadAnonymousId(): string {
  try {
    const stored = localStorage.getItem(ANONYMOUS_ID_KEY);
    if (stored) return stored;
    const id = randomUuid();
    localStorage.setItem(ANONYMOUS_ID_KEY, id);
    return id;
  } catch {
    return randomUuid();
  }
}

// ---- the queue

function loadQueue(): ExportEvent[] {
  try {
    const stored = JSON.parse(localStorage.getItem(EVENTS_KEY) ?? "[]") as unknown;
    if (!Array.isArray(stored)) return [];
    return stored
      .filter(
        (item): item is ExportEvent =>
          typeof item === "object" && item !== null && typeof (item as ExportEvent).attemptId === "string",
      )
      .slice(-MAX_PENDING_EVENTS);
  } catch {
    return [];
  }
}

let anonymousId: string | undefined;
let queue: ExportEvent[] | undefined;
let flushing = false;

function pending(): ExportEvent[] {
  queue ??= loadQueue();
  return queue;
}

function writeQueue(): void {
  try {
    localStorage.setItem(EVENTS_KEY, JSON.stringify(pending()));
  } catch {
    // storage full or refused: the queue lives in memory only
  }
}

/** Appends an event (dropping the oldest beyond 100), stores the queue and starts a flush without waiting. */
export function enqueueTelemetry(event: ExportEvent): void {
  const events = pending();
  events.push(event);
  if (events.length > MAX_PENDING_EVENTS) events.splice(0, events.length - MAX_PENDING_EVENTS);
  writeQueue();
  flushTelemetry().catch(() => {});
}

function requestBody(event: ExportEvent): string {
  if (typeof event.deviceId === "string") {
    const credential = readDeviceCredential();
    // The secret goes only with events of the device that holds it now.
    if (credential && credential.deviceId === event.deviceId)
      return JSON.stringify({ ...event, ...credential });
  }
  return JSON.stringify(event);
}

/** Sends the pending events one at a time; stops at a network failure, a time-out, 429 or a 5xx answer. */
export async function flushTelemetry(): Promise<void> {
  if (flushing) return;
  flushing = true;
  try {
    const events = pending();
    while (events.length > 0) {
      const event = events[0];
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
      let status: number;
      try {
        const response = await fetch(`${apiBaseUrl}/v1/export-events`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          credentials: "include",
          keepalive: true,
          body: requestBody(event),
          signal: controller.signal,
        });
        status = response.status;
      } catch {
        return;
      } finally {
        clearTimeout(timer);
      }
      if (status === 429 || status >= 500) return;
      // The event may have been pushed out by newer ones meanwhile: remove it by identity.
      const at = events.indexOf(event);
      if (at >= 0) events.splice(at, 1);
      writeQueue();
    }
  } finally {
    flushing = false;
  }
}

// ---- reporters

function baseEvent(kind: ExportEvent["kind"], userId: string | null) {
  anonymousId ??= loadAnonymousId();
  const desktop = isDesktop();
  return {
    kind,
    attemptId: randomUuid(),
    anonymousId,
    expectedUserId: desktop ? null : userId,
    deviceId: desktop ? (readDeviceCredential()?.deviceId ?? null) : null,
    platform: desktop ? ("desktop" as const) : ("web" as const),
  };
}

function withFailure(
  event: ExportEvent,
  status: ExportStatus,
  errorCode: string | null | undefined,
  error: unknown,
) {
  if (status !== "failed") return event;
  const detail = scrubErrorText(error);
  return {
    ...event,
    ...(errorCode ? { errorCode } : {}),
    ...(detail ? { errorDetail: detail } : {}),
  };
}

/** Queues a video export's "started" event and returns the reporter of its outcome. */
export function reportVideoExport(attempt: VideoExportAttempt): VideoExportReporter {
  try {
    const started: ExportEvent = {
      ...baseEvent("video", attempt.userId ?? null),
      pipeline: isDesktop() ? "native_sprite" : "web",
      format: attempt.alpha ? "mov" : "mp4",
      resolution: attempt.resolution,
      mediaDurationSeconds: attempt.mediaDurationSeconds,
      status: "started",
    };
    const startedAt = Date.now();
    enqueueTelemetry(started);
    return (status, errorCode, pipeline, error) => {
      try {
        const outcome: ExportEvent = {
          ...started,
          pipeline: pipeline ?? started.pipeline,
          status,
          elapsedMs: Math.max(0, Math.round(Date.now() - startedAt)),
        };
        enqueueTelemetry(withFailure(outcome, status, errorCode, error));
      } catch {
        // reporting never fails an export
      }
    };
  } catch {
    return () => {};
  }
}

/** Queues one subtitle save event. */
export function reportSubtitleSave(
  format: string,
  userId: string | null,
  status: ExportStatus,
  error?: unknown,
): void {
  try {
    const event: ExportEvent = {
      ...baseEvent("subtitle", userId ?? null),
      pipeline: null,
      format,
      resolution: null,
      mediaDurationSeconds: null,
      status,
      elapsedMs: null,
    };
    enqueueTelemetry(withFailure(event, status, "subtitle_save", error));
  } catch {
    // reporting never fails a save
  }
}
