// The one project store, joined from its five slices in order.
import { create } from "zustand";
import { createLyricsSlice } from "../../editor/lyrics/lyricsSlice";
import { createSongMetaSlice } from "../../editor/lyrics/songMetaSlice";
import { createSyncSlice } from "../../editor/sync/syncSlice";
import { createMediaSlice } from "../../media/mediaSlice";
import { createStyleSlice } from "../../render/styleSlice";
import type { ProjectState } from "./types";

export type { ProjectState } from "./types";

export const useProjectStore = create<ProjectState>()((set, get) => ({
  ...createStyleSlice(set, get),
  ...createMediaSlice(set, get),
  ...createLyricsSlice(set, get),
  ...createSyncSlice(set, get),
  ...createSongMetaSlice(set, get),
}));
