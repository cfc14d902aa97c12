// The one project store, joined from its five slices in order, and the selector hook the editor reads
// it through.
import { create } from "zustand";
import { subscribeWithSelector } from "zustand/middleware";
import { createLyricsSlice } from "../../editor/lyrics/lyricsSlice";
import { createSongMetaSlice } from "../../editor/lyrics/songMetaSlice";
import { createSyncSlice } from "../../editor/sync/syncSlice";
import { createMediaSlice } from "../../media/mediaSlice";
import { createStyleSlice } from "../../render/styleSlice";
import { createViewCache, useViewSelector, type ViewOf } from "./selector";
import type { ProjectState } from "./types";

export { shallowEqual } from "./shallowEqual";
export type { ProjectState } from "./types";

export const useProjectStore = create<ProjectState>()(
  subscribeWithSelector((set, get) => ({
    ...createStyleSlice(set, get),
    ...createMediaSlice(set, get),
    ...createLyricsSlice(set, get),
    ...createSyncSlice(set, get),
    ...createSongMetaSlice(set, get),
  })),
);

export type ProjectView = ViewOf<ProjectState>;

/** The view handed to selectors: the state plus `canUndo` and `canRedo`, one object per state. */
export const projectView: (state: ProjectState) => ProjectView = createViewCache<ProjectState>();

/** Reads the project store; re-renders only when the selection is no longer shallow-equal. */
export function useProjectSelector<T>(selector: (view: ProjectView) => T): T {
  return useViewSelector(useProjectStore, projectView, selector);
}
