// The update store behind the banner: what was found, how far the install is, and whether it is hidden.
import { create } from "zustand";
import { showToast } from "../widgets/toast";
import { type AppUpdate, checkForAppUpdate, relaunchApp } from "./appUpdater";

export type UpdatePhase = "hidden" | "available" | "downloading" | "ready" | "error";

export interface UpdaterState {
  phase: UpdatePhase;
  update: AppUpdate | null;
  progress: number;
  dismissed: boolean;
  /** `manual` checks report "up to date" and failures; automatic ones stay silent. */
  checkForUpdate: (manual?: boolean) => Promise<void>;
  install: () => Promise<void>;
  restart: () => void;
  dismiss: () => void;
  reopen: () => void;
}

export const initialUpdaterState = { phase: "hidden", update: null, progress: 0, dismissed: false } as const;

function installBegun(phase: UpdatePhase): boolean {
  return phase === "downloading" || phase === "ready" || phase === "error";
}

export const useUpdaterStore = create<UpdaterState>()((set, get) => ({
  ...initialUpdaterState,

  checkForUpdate: async (manual = false) => {
    let update: AppUpdate | null;
    try {
      update = await checkForAppUpdate();
    } catch (error) {
      console.error("update check failed:", error);
      if (manual) showToast("error", "update.checkFailed");
      return;
    }
    // Checks overlap (the one at start and one from the menu): an answer that arrives once an install has begun
    // would bring the install button back over the running download.
    if (installBegun(get().phase)) return;
    if (update) set({ update, phase: "available", dismissed: false });
    else if (manual) showToast("info", "update.upToDate");
  },

  install: async () => {
    const { update } = get();
    if (!update) return;
    set({ phase: "downloading", progress: 0 });
    try {
      await update.install((done, total) => {
        set({ progress: total > 0 ? Math.round((done / total) * 100) : 0 });
      });
      set({ phase: "ready" });
    } catch (error) {
      console.error("update install failed:", error);
      set({ phase: "error" });
    }
  },

  restart: () => {
    relaunchApp().catch(() => {});
  },

  dismiss: () => set({ dismissed: true }),

  reopen: () => {
    if (get().update) set({ dismissed: false });
    else void get().checkForUpdate(true);
  },
}));
