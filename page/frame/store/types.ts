// The project store's state: the union of its five slices.
import type { LyricsSlice } from "../../editor/lyrics/lyricsSlice";
import type { SongMetaSlice } from "../../editor/lyrics/songMetaSlice";
import type { SyncSlice } from "../../editor/sync/syncSlice";
import type { MediaSlice } from "../../media/mediaSlice";
import type { StyleSlice } from "../../render/styleSlice";

export type ProjectState = StyleSlice & MediaSlice & LyricsSlice & SyncSlice & SongMetaSlice;

export type SetProjectState = (
  partial: Partial<ProjectState> | ((state: ProjectState) => Partial<ProjectState> | ProjectState),
) => void;
export type GetProjectState = () => ProjectState;

// A slice receives the store's set and get and returns its initial fields and its actions.
export type SliceCreator<T> = (set: SetProjectState, get: GetProjectState) => T;
