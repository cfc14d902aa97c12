// Every interface language's dictionary, by language code.
import { en } from "./en";
import { es } from "./es";
import { ja } from "./ja";
import { ko } from "./ko";
import { ptBR } from "./pt_BR";
import { ptPT } from "./pt_PT";
import { ru } from "./ru";
import { vi } from "./vi";
import { zhCN } from "./zh_CN";
import { zhTW } from "./zh_TW";

export type { Dictionary } from "./en";

export const dictionaries: Record<string, typeof en> = {
  en,
  vi,
  ja,
  ko,
  zh_TW: zhTW,
  zh_CN: zhCN,
  es,
  pt_PT: ptPT,
  pt_BR: ptBR,
  ru,
};
