// The program's own update: the check, the install with its progress, and the restart. The website never
// has an update.
import { isDesktop } from "../bridge";

/** Bytes done and bytes in total (0 when the server did not say). */
export type InstallProgress = (done: number, total: number) => void;

export interface AppUpdate {
  version: string;
  install: (onProgress: InstallProgress) => Promise<void>;
}

/** A newer version of the program, or null (always null in the website). */
export async function checkForAppUpdate(): Promise<AppUpdate | null> {
  if (!isDesktop()) return null;
  const calls = await import("./updaterCalls");
  const offer = await calls.checkUpdate();
  if (!offer) return null;
  return {
    version: offer.version,
    install: async (onProgress) => {
      let done = 0;
      let total = 0;
      await calls.downloadAndInstall(offer.rid, (message) => {
        switch (message.event) {
          case "Started":
            total = message.data.contentLength ?? 0;
            onProgress(0, total);
            break;
          case "Progress":
            done += message.data.chunkLength;
            onProgress(done, total);
            break;
          case "Finished":
            onProgress(total, total);
            break;
        }
      });
    },
  };
}

/** Starts the program again (after an install); does nothing in the website. */
export async function relaunchApp(): Promise<void> {
  if (!isDesktop()) return;
  const { restartProcess } = await import("./processCalls");
  await restartProcess();
}
