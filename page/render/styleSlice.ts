// The style part of the project store: the current style record and the one rule that changes it.
import type { SliceCreator } from "../frame/store/types";
import { defaultStyleConfig, migrateStyleConfig, type StyleConfig, type StylePatch } from "./styleConfig";

export type StyleSlice = {
  styleConfig: StyleConfig;
  // Every writer goes through here: older records and legacy names are migrated, absent fields kept.
  updateStyleConfig: (patch: StylePatch) => void;
  resetStyleConfig: () => void;
};

export const createStyleSlice: SliceCreator<StyleSlice> = (set) => ({
  styleConfig: { ...defaultStyleConfig },
  updateStyleConfig: (patch) =>
    set((state) => ({ styleConfig: { ...state.styleConfig, ...migrateStyleConfig(patch) } as StyleConfig })),
  resetStyleConfig: () => set({ styleConfig: { ...defaultStyleConfig } }),
});
