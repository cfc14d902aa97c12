// The hook behind the "Export Video" button.
import { useCallback } from "react";
import { useSessionContext } from "../../frame/account/providers";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useExportStore } from "../exportStore";
import type { VideoExportOptions } from "../exportTypes";
import { runVideoExport } from "./videoExport";

export interface VideoExportApi {
  startExport: (options: VideoExportOptions) => Promise<void>;
  cancelExport: () => void;
  /** The video written last on the desktop since the page loaded, or null. */
  lastExportedPath: string | null;
}

export function useVideoExport(): VideoExportApi {
  const { t } = useLanguage();
  const { session } = useSessionContext();
  const userId = session?.user.id ?? null;
  // Kept in the export store, so that closing and reopening the dialog keeps the link to the last video.
  const lastExportedPath = useExportStore((s) => s.lastExportedPath);
  const startExport = useCallback(
    async (options: VideoExportOptions) => {
      await runVideoExport(options, userId, t);
    },
    [userId, t],
  );
  const cancelExport = useCallback(() => useExportStore.getState().requestCancel(), []);
  return { startExport, cancelExport, lastExportedPath };
}
