// Stored lyric times: seconds rounded to the nearest thousandth.

// Rounds through a three-decimal text and back, so halves of the stored binary value go away from
// zero and values just below a half (1.0005 is 1.000499...) go down, as the written text shows them.
export function roundTime(seconds: number): number {
  return Number(seconds.toFixed(3));
}

export function roundTimeOrNull(seconds: number | null): number | null {
  return seconds === null ? null : roundTime(seconds);
}

// The shortest syllable that the operations enforcing a minimum keep.
export const MIN_SYLLABLE_SEC = 0.05;
