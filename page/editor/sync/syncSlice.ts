// Slice of the project store; its fields and actions are filled in by its own module.
import type { SliceCreator } from "../../frame/store/types";

// biome-ignore lint/complexity/noBannedTypes: filled in with the slice's fields
export type SyncSlice = {};

export const createSyncSlice: SliceCreator<SyncSlice> = () => ({});
