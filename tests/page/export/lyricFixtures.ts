// Small lyric records and a style for the subtitle writer tests.
import type { LyricsLine, Syllable } from "../../../page/editor/lyrics/types";
import type { SubtitleStyle } from "../../../page/export/subtitles/subtitleWriters";

export function syl(text: string, startTime: number | null, endTime: number | null, ruby?: string): Syllable {
  return { id: `s-${text}`, text, startTime, endTime, ...(ruby ? { ruby } : {}) };
}

/** A line of the syllables; its times default to the first start and the last end. */
export function line(
  syllables: Syllable[],
  times: [number | null, number | null] = [syllables[0].startTime, syllables[syllables.length - 1].endTime],
  extra: Partial<Pick<LyricsLine, "text" | "translation">> = {},
): LyricsLine {
  const text = extra.text ?? syllables.map((s) => s.text).join(" ");
  const [startTime, endTime] = times;
  return { id: `l-${text}`, text, syllables, startTime, endTime, isVerseStart: false, ...extra };
}

export const subtitleStyle: SubtitleStyle = {
  fontFamily: "system-ui",
  fontSize: 42,
  fillColor: "#f7f9fa",
  activeColor: "#34d59a",
  strokeColor: "#090909",
  strokeWidth: 3,
  bold: true,
  italic: false,
  uppercase: true,
};
