// The style part of the project store: the current style record and the one rule that changes it.
import type { SliceCreator } from "../frame/store/types";
import { defaultStyleConfig, migrateStyleConfig, type StyleConfig, type StylePatch } from "./styleConfig";

export type StyleSlice = {
  styleConfig: StyleConfig;
  // Every writer goes through here: older records and legacy names are migrated, absent fields kept.
  updateStyleConfig: (patch: StylePatch) => void;
  resetStyleConfig: () => void;
};

// A background image chosen from a file (or found again in the media cache by a project load) is shown
// through an object address that only the style holds: once the style no longer shows it (another image,
// a loaded project, a new project), its file is released.
function releaseReplacedImage(before: string | null | undefined, after: string | null | undefined): void {
  if (before && before !== after && before.startsWith("blob:")) URL.revokeObjectURL(before);
}

export const createStyleSlice: SliceCreator<StyleSlice> = (set, get) => ({
  styleConfig: { ...defaultStyleConfig },
  updateStyleConfig: (patch) => {
    const before = get().styleConfig.bgImage;
    set((state) => ({ styleConfig: { ...state.styleConfig, ...migrateStyleConfig(patch) } as StyleConfig }));
    releaseReplacedImage(before, get().styleConfig.bgImage);
  },
  resetStyleConfig: () => {
    const before = get().styleConfig.bgImage;
    set({ styleConfig: { ...defaultStyleConfig } });
    releaseReplacedImage(before, get().styleConfig.bgImage);
  },
});
