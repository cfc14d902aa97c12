// The remembered pane sizes of the editor: their storage keys, defaults and bounds.

export interface PaneSizeRule {
  key: string;
  fallback: number;
  min: number;
  max: number;
}

export const LEFT_PANE: PaneSizeRule = { key: "mirolune-layout-left", fallback: 400, min: 350, max: 1000 };
export const RIGHT_PANE: PaneSizeRule = { key: "mirolune-layout-right", fallback: 400, min: 350, max: 1000 };
export const TIMELINE_PANE: PaneSizeRule = {
  key: "mirolune-layout-timeline",
  fallback: 500,
  min: 120,
  max: 1000,
};

export function clampPaneSize(rule: PaneSizeRule, size: number): number {
  return Math.min(rule.max, Math.max(rule.min, Math.round(size)));
}

/**
 * The stored size as a base-10 integer, clamped to the rule's bounds; the default when nothing usable
 * is stored. Clamping on read keeps an edited or stale entry from giving a NaN or 5 px pane.
 */
export function readPaneSize(rule: PaneSizeRule): number {
  let text: string | null = null;
  try {
    text = localStorage.getItem(rule.key);
  } catch {
    return rule.fallback;
  }
  if (!text) return rule.fallback;
  const parsed = Number.parseInt(text, 10);
  return Number.isNaN(parsed) ? rule.fallback : clampPaneSize(rule, parsed);
}

export function writePaneSize(rule: PaneSizeRule, size: number): void {
  try {
    localStorage.setItem(rule.key, String(clampPaneSize(rule, size)));
  } catch {
    // Without storage the size lasts for this page load.
  }
}
