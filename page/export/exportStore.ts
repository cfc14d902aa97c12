// The export store: progress, busy, cancel and error flags of a video export, and the remembered output folder.
import { create } from "zustand";

export const OUTPUT_DIR_KEY = "mirolune-export-output-dir";

export interface ExportStore {
  isExporting: boolean;
  isCancelling: boolean;
  progress: number;
  hasError: boolean;
  outputDir: string | null;
  /** The video written last on the desktop since the page loaded, or null; outlives the export dialog. */
  lastExportedPath: string | null;
  begin: () => void;
  setProgress: (p: number) => void;
  fail: () => void;
  finish: () => void;
  requestCancel: () => void;
  isCancelled: () => boolean;
  setOutputDir: (dir: string) => void;
  clearOutputDir: () => void;
  setLastExportedPath: (path: string | null) => void;
}

function readOutputDir(): string | null {
  try {
    return localStorage.getItem(OUTPUT_DIR_KEY);
  } catch {
    return null;
  }
}

// Kept outside the observable state so that the export loop can poll it without re-rendering anything.
let cancelRequested = false;

export const useExportStore = create<ExportStore>()((set) => ({
  isExporting: false,
  isCancelling: false,
  progress: 0,
  hasError: false,
  outputDir: readOutputDir(),
  lastExportedPath: null,
  begin: () => {
    cancelRequested = false;
    set({ isExporting: true, isCancelling: false, progress: 0, hasError: false });
  },
  setProgress: (p) => set((s) => ({ progress: Math.max(s.progress, Math.min(100, Math.round(p))) })),
  fail: () => set({ hasError: true, isExporting: false, isCancelling: false }),
  finish: () => set({ isExporting: false, isCancelling: false }),
  requestCancel: () => {
    cancelRequested = true;
    set({ isCancelling: true });
  },
  isCancelled: () => cancelRequested,
  setOutputDir: (dir) => {
    try {
      localStorage.setItem(OUTPUT_DIR_KEY, dir);
    } catch {
      // the folder is still remembered for this session
    }
    set({ outputDir: dir });
  },
  clearOutputDir: () => {
    try {
      localStorage.removeItem(OUTPUT_DIR_KEY);
    } catch {
      // the in-memory value is cleared all the same
    }
    set({ outputDir: null });
  },
  setLastExportedPath: (path) => set({ lastExportedPath: path }),
}));

/** What a long export step reports to and asks of its caller. */
export interface ExportProgressSink {
  onProgress: (percent: number) => void;
  isCancelled: () => boolean;
}
