import type { Dictionary } from "./en";
import { en } from "./en";

export const ja: Dictionary = en;
