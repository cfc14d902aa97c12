import type { Dictionary } from "./en";
import { en } from "./en";

export const zhCN: Dictionary = en;
