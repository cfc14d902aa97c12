// The shell's application updater, loaded on first use in the desktop application only.
import { IpcChannel, invokeCommand } from "../bridge";

/** What the shell answers to a check when a newer version exists. */
export interface UpdateOffer {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export function checkUpdate(): Promise<UpdateOffer | null> {
  return invokeCommand<UpdateOffer | null>("plugin:updater|check", {});
}

export async function downloadAndInstall(
  rid: number,
  onEvent: (event: DownloadEvent) => void,
): Promise<void> {
  const channel = new IpcChannel<DownloadEvent>(onEvent);
  await invokeCommand<void>("plugin:updater|download_and_install", { onEvent: channel, rid });
}
