import type { Dictionary } from "./en";
import { en } from "./en";

export const ko: Dictionary = en;
