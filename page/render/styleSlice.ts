// Slice of the project store; its fields and actions are filled in by its own module.
import type { SliceCreator } from "../frame/store/types";

// biome-ignore lint/complexity/noBannedTypes: filled in with the slice's fields
export type StyleSlice = {};

export const createStyleSlice: SliceCreator<StyleSlice> = () => ({});
