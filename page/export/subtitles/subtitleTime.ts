// Time stamps and colours of the subtitle formats.

// A float cannot hold most decimal times exactly (1.005 is stored as 1.00499...), so rounding t × 100
// would send half-way times down. The time is rounded from the decimal text it prints as instead, which
// is the value that was stored (to the thousandth), so halves round up as written.
function roundScaled(t: number, digits: number): number {
  if (!Number.isFinite(t) || t <= 0) return 0;
  const parts = /^(\d+)(?:\.(\d+))?$/.exec(String(t));
  if (!parts) return Math.round(t * 10 ** digits); // exponent notation: far below or above any song time
  const fraction = (parts[2] ?? "").padEnd(digits + 1, "0");
  const units = Number(parts[1] + fraction.slice(0, digits));
  return fraction[digits] >= "5" ? units + 1 : units;
}

/** Whole milliseconds of a time; negative and non-finite times count as 0. */
export const wholeMilliseconds = (t: number) => roundScaled(t, 3);
const centiseconds = (t: number) => roundScaled(t, 2);

/** The centiseconds from one time to another, from their whole milliseconds, halves rounded up. */
export function centisecondsBetween(from: number, to: number): number {
  return Math.floor((wholeMilliseconds(to) - wholeMilliseconds(from) + 5) / 10);
}

const pad = (n: number, width: number) => String(n).padStart(width, "0");

export function formatAssTime(t: number): string {
  const c = centiseconds(t);
  const s = Math.floor(c / 100);
  return `${Math.floor(s / 3600)}:${pad(Math.floor(s / 60) % 60, 2)}:${pad(s % 60, 2)}.${pad(c % 100, 2)}`;
}

export function formatLrcTime(t: number): string {
  const c = centiseconds(t);
  const s = Math.floor(c / 100);
  return `${pad(Math.floor(s / 60), 2)}:${pad(s % 60, 2)}.${pad(c % 100, 2)}`;
}

export function formatSrtTime(t: number): string {
  const m = wholeMilliseconds(t);
  const s = Math.floor(m / 1000);
  return `${pad(Math.floor(s / 3600), 2)}:${pad(Math.floor(s / 60) % 60, 2)}:${pad(s % 60, 2)},${pad(m % 1000, 3)}`;
}

/** A #RRGGBB or #RGB colour as an ASS colour (alpha, blue, green, red); anything else is white. */
export function toAssColour(colour: string): string {
  let hex: string;
  if (colour.length === 7 && colour.startsWith("#")) hex = colour.slice(1);
  else if (colour.length === 4 && colour.startsWith("#"))
    hex = [...colour.slice(1)].map((d) => d + d).join("");
  else hex = "FFFFFF";
  return `&H00${hex.slice(4, 6)}${hex.slice(2, 4)}${hex.slice(0, 2)}&`;
}
