// What every style section receives: the current record and the one change path.
import type { StyleConfig } from "../styleConfig";

export type StyleChange = <K extends keyof StyleConfig>(field: K, value: StyleConfig[K]) => void;

export interface SectionProps {
  styleConfig: StyleConfig;
  onStyleChange: StyleChange;
}
