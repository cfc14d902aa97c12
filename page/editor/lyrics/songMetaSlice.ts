// The song's title, composer and note: shown on the intro card and written into subtitle headers.
import type { SliceCreator } from "../../frame/store/types";
import type { SongMeta } from "./types";

export interface SongMetaSlice {
  songMeta: SongMeta;
  // Merges the given fields over the current record; no history.
  updateSongMeta: (fields: Partial<SongMeta>) => void;
}

export const initialSongMeta: SongMeta = { title: "", composer: "", note: "" };

export const createSongMetaSlice: SliceCreator<SongMetaSlice> = (set) => ({
  songMeta: initialSongMeta,
  updateSongMeta: (fields) => set((state) => ({ songMeta: { ...state.songMeta, ...fields } })),
});
