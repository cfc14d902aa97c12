// Desktop device pairing: ask the service for a code, open the website's device link page with it, and check
// whether the user confirmed it there. Every answer is applied only when no newer start or reset happened
// since its request was sent (the generation counter), so a superseded code never overwrites a newer one.
import { openExternal } from "../bridge";
import { showToast } from "../widgets/toast";
import { apiBaseUrl, siteBaseUrl } from "./config";
import { storeDeviceAccount, storeDeviceCredential } from "./deviceCredential";

export type PairingStatus = "idle" | "starting" | "waiting" | "expired" | "confirmed" | "error";

export interface PairingState {
  status: PairingStatus;
  code: string | null;
  errorKind: "start" | null;
  checking: boolean;
  pendingCheck: boolean;
}

const IDLE: PairingState = {
  status: "idle",
  code: null,
  errorKind: null,
  checking: false,
  pendingCheck: false,
};

function createPairingStore() {
  let state = IDLE;
  let generation = 0;
  let lastOpenedCode: string | null = null;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    setState(next: PairingState) {
      state = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    get generation() {
      return generation;
    },
    nextGeneration() {
      generation += 1;
      return generation;
    },
    get lastOpenedCode() {
      return lastOpenedCode;
    },
    set lastOpenedCode(code: string | null) {
      lastOpenedCode = code;
    },
  };
}

export const pairingStore = createPairingStore();

/** The website's page where a signed-in user confirms `code`. */
export function deviceLinkUrl(code: string): string {
  return `${siteBaseUrl}/link?code=${encodeURIComponent(code)}`;
}

function openLinkPage(code: string): void {
  openExternal(deviceLinkUrl(code)).catch((error: unknown) => {
    console.error("[devicePairing] opening the device link page failed:", error);
  });
}

/** Opens the device link page for `code` unless it was the last one opened. */
export function openDeviceLinkPage(code: string): void {
  if (pairingStore.lastOpenedCode === code) return;
  pairingStore.lastOpenedCode = code;
  openLinkPage(code);
}

/** Opens the device link page again for the current code, even when it was opened before. */
export function reopenDeviceLinkPage(): void {
  const { code } = pairingStore.getState();
  if (!code) return;
  pairingStore.lastOpenedCode = code;
  openLinkPage(code);
}

function post(path: string, body?: unknown): Promise<Response> {
  return fetch(`${apiBaseUrl}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
}

export async function startPairing(generation: number): Promise<void> {
  pairingStore.setState({ ...IDLE, status: "starting" });
  try {
    const response = await post("/v1/device/start");
    if (!response.ok) {
      throw new Error(`device/start failed: ${response.status} ${await response.text().catch(() => "")}`);
    }
    const { code } = (await response.json()) as { code?: unknown };
    if (typeof code !== "string" || code === "") throw new Error("device/start answered without a code");
    if (generation !== pairingStore.generation) return;
    pairingStore.setState({ ...IDLE, status: "waiting", code });
    openDeviceLinkPage(code);
  } catch (error) {
    console.error("[devicePairing] /v1/device/start failed:", error);
    if (generation === pairingStore.generation) {
      pairingStore.setState({ ...IDLE, status: "error", errorKind: "start" });
    }
  }
}

/**
 * Starts pairing unless a code is being asked for or waits already (the panel was closed and reopened). A
 * "confirmed" left by a panel closed before its answer belongs to a finished pairing: it is reset first, so the
 * new panel does not take it for its own and close at once.
 */
export function ensurePairingStarted(): void {
  const { status } = pairingStore.getState();
  if (status === "starting" || status === "waiting") return;
  if (status === "confirmed") resetPairing();
  void startPairing(pairingStore.generation);
}

export function requestNewPairingCode(): void {
  void startPairing(pairingStore.nextGeneration());
}

export function resetPairing(): void {
  pairingStore.nextGeneration();
  pairingStore.lastOpenedCode = null;
  pairingStore.setState(IDLE);
}

interface PollAnswer {
  status?: unknown;
  userId?: unknown;
  email?: unknown;
  deviceId?: unknown;
  deviceSecret?: unknown;
}

function confirmedCredential(answer: PollAnswer) {
  const { status, userId, email, deviceId, deviceSecret } = answer;
  if (status !== "confirmed") return null;
  if (typeof userId !== "string" || typeof email !== "string") return null;
  if (typeof deviceId !== "string" || typeof deviceSecret !== "string") return null;
  if (!userId || !deviceId || !deviceSecret) return null;
  return { userId, email, deviceId, deviceSecret };
}

/** Asks the service whether the user confirmed the code (the button; nothing polls on its own). */
export async function checkPairing(): Promise<void> {
  const before = pairingStore.getState();
  if (before.status !== "waiting" || before.checking || !before.code) return;
  const generation = pairingStore.generation;
  const code = before.code;
  pairingStore.setState({ ...before, checking: true, pendingCheck: false });
  const stillCurrent = () => generation === pairingStore.generation;
  const keepWaiting = (pendingCheck: boolean) =>
    pairingStore.setState({ ...IDLE, status: "waiting", code, pendingCheck });
  try {
    const response = await post("/v1/device/poll", { code });
    if (!stillCurrent()) return;
    if (response.status === 410) {
      pairingStore.setState({ ...IDLE, status: "expired", code });
      return;
    }
    if (!response.ok) {
      const text = await response.text().catch(() => "");
      if (!stillCurrent()) return;
      console.error(`[devicePairing] /v1/device/poll returned ${response.status}:`, text);
      showToast("error", "devicePairing.networkError");
      keepWaiting(false);
      return;
    }
    const answer = (await response.json()) as PollAnswer;
    if (!stillCurrent()) return;
    const confirmed = answer && typeof answer === "object" ? confirmedCredential(answer) : null;
    if (!confirmed) {
      keepWaiting(true);
      return;
    }
    storeDeviceAccount(confirmed.userId, confirmed.email);
    storeDeviceCredential({ deviceId: confirmed.deviceId, deviceSecret: confirmed.deviceSecret });
    if (stillCurrent()) pairingStore.setState({ ...IDLE, status: "confirmed", code });
  } catch (error) {
    if (!stillCurrent()) return;
    console.error("[devicePairing] /v1/device/poll failed:", error);
    showToast("error", "devicePairing.networkError");
    keepWaiting(false);
  }
}
