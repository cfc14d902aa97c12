// The desktop's device credential and the account it is linked to, both kept in page storage.
import { useSyncExternalStore } from "react";
import { apiBaseUrl } from "./config";

export interface DeviceCredential {
  deviceId: string;
  deviceSecret: string;
}

export interface DeviceAccount {
  userId: string | null;
  email: string | null;
}

export const DEVICE_CREDENTIAL_KEY = "mirolune.device";
export const DEVICE_ACCOUNT_KEY = "mirolune.device-account";

/** The stored credential, or null when absent, unreadable, or when either member is not a text. */
export function readDeviceCredential(): DeviceCredential | null {
  try {
    const stored = JSON.parse(localStorage.getItem(DEVICE_CREDENTIAL_KEY) ?? "null") as Record<
      string,
      unknown
    > | null;
    if (!stored || typeof stored !== "object") return null;
    const { deviceId, deviceSecret } = stored;
    if (typeof deviceId !== "string" || typeof deviceSecret !== "string") return null;
    return { deviceId, deviceSecret };
  } catch {
    return null;
  }
}

export function storeDeviceCredential(credential: DeviceCredential): void {
  try {
    localStorage.setItem(
      DEVICE_CREDENTIAL_KEY,
      JSON.stringify({ deviceId: credential.deviceId, deviceSecret: credential.deviceSecret }),
    );
  } catch {
    // storage refused: the device stays unlinked after a restart
  }
}

export function clearDeviceCredential(): void {
  try {
    localStorage.removeItem(DEVICE_CREDENTIAL_KEY);
  } catch {
    // nothing to do
  }
}

/** Tells the service to forget the stored credential; the answer is not read and a failure is ignored. */
export async function revokeDevice(): Promise<void> {
  const credential = readDeviceCredential();
  if (!credential) return;
  try {
    await fetch(`${apiBaseUrl}/v1/device/revoke`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(credential),
    });
  } catch (error) {
    console.warn("[deviceCredential] /v1/device/revoke failed (ignored):", error);
  }
}

// ---- the linked account

const EMPTY_ACCOUNT: DeviceAccount = { userId: null, email: null };

function readDeviceAccount(): DeviceAccount {
  try {
    const stored = JSON.parse(localStorage.getItem(DEVICE_ACCOUNT_KEY) ?? "null") as Record<
      string,
      unknown
    > | null;
    if (!stored || typeof stored !== "object") return EMPTY_ACCOUNT;
    return {
      userId: typeof stored.userId === "string" ? stored.userId : null,
      email: typeof stored.email === "string" ? stored.email : null,
    };
  } catch {
    return EMPTY_ACCOUNT;
  }
}

let account: DeviceAccount = typeof localStorage === "undefined" ? EMPTY_ACCOUNT : readDeviceAccount();
const accountListeners = new Set<() => void>();

function setDeviceAccount(next: DeviceAccount): void {
  account = next;
  try {
    if (next.userId === null && next.email === null) localStorage.removeItem(DEVICE_ACCOUNT_KEY);
    else localStorage.setItem(DEVICE_ACCOUNT_KEY, JSON.stringify(next));
  } catch {
    // storage refused: the account is known for this page's life only
  }
  for (const listener of accountListeners) listener();
}

export function getDeviceAccount(): DeviceAccount {
  return account;
}

export function storeDeviceAccount(userId: string, email: string | null): void {
  setDeviceAccount({ userId, email });
}

export function clearDeviceAccount(): void {
  if (account.userId === null && account.email === null) return;
  setDeviceAccount(EMPTY_ACCOUNT);
}

function subscribeDeviceAccount(listener: () => void): () => void {
  accountListeners.add(listener);
  return () => accountListeners.delete(listener);
}

/** The linked account; the component re-renders on every change. */
export function useDeviceAccount(): DeviceAccount {
  return useSyncExternalStore(subscribeDeviceAccount, getDeviceAccount, getDeviceAccount);
}
