// The value rules of the style panel's fields: how typed texts and control values become stored values.

export interface Rgba {
  hex: string;
  alpha: number;
}

const NUM = String.raw`\s*(\d+(?:\.\d+)?|\.\d+)\s*`;
const RGBA = new RegExp(`^rgba?\\(${NUM},${NUM},${NUM}(?:,${NUM})?\\)$`);

function hexByte(channel: number): string {
  return Math.min(255, Math.max(0, Math.round(channel)))
    .toString(16)
    .padStart(2, "0");
}

/** A shadow colour text as a hex colour and an alpha; anything unreadable is opaque black. */
export function parseRgba(text: string): Rgba {
  const match = RGBA.exec(text);
  if (!match) return { hex: "#000000", alpha: 1 };
  const [r, g, b] = [match[1], match[2], match[3]].map(Number);
  return {
    hex: `#${hexByte(r)}${hexByte(g)}${hexByte(b)}`,
    alpha: match[4] === undefined ? 1 : Number(match[4]),
  };
}

/** The rgba text of a "#rrggbb" colour with the given alpha, channels in decimal. */
export function toRgba(hex: string, alpha: number): string {
  const digits = hex.replace("#", "");
  const channel = (at: number) => Number.parseInt(digits.slice(at, at + 2), 16) || 0;
  return `rgba(${channel(0)}, ${channel(2)}, ${channel(4)}, ${alpha})`;
}

/** The transparency control's value: the nearest whole percent of the alpha. */
export function alphaPercent(alpha: number): number {
  return Math.round(alpha * 100);
}

/** A typed text read as a base-10 integer; 0 when it is not one. */
export function readInteger(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? 0 : value;
}

/** Exit fade and hand-over: a whole percent from 0 to 100. */
export function readPercentField(text: string): number {
  return Math.min(100, Math.max(0, readInteger(text)));
}

/** Countdown seconds: a whole number, at least 0; the field offers up to 10 but keeps larger typed values. */
export function readCountdownField(text: string): number {
  return Math.max(0, readInteger(text));
}

/** Visible lines of the scroll mode are whole lines. */
export function storeVisibleLines(value: number): number {
  return Math.round(value);
}

export function storeIntroDuration(value: number): number {
  return Math.max(0, value);
}

export function storeIntroTitleSize(value: number): number {
  return Math.max(24, value);
}

/** Ranges and steps of the drag-or-type fields; a typed value is clamped to its range. */
export const scrubRanges = {
  customAspect: { min: 1, max: 100, step: 1 },
  offset: { min: -50, max: 50, step: 1 },
  rowSpacing: { min: -8, max: 40, step: 1 },
  scrollVisibleLines: { min: 1, max: 15, step: 1 },
  fontSize: { min: 20, max: 100, step: 1 },
  introDuration: { min: 0, max: 30, step: 1 },
  introTitleSize: { min: 24, max: 160, step: 2 },
} as const;

/** Width and height of the aspect icon: 22 units on its long side. */
export function aspectIconSize(ratio: number): { width: number; height: number } {
  return ratio >= 1 ? { width: 22, height: 22 / ratio } : { width: 22 * ratio, height: 22 };
}
