import type { Dictionary } from "./en";
import { en } from "./en";

export const ptBR: Dictionary = en;
