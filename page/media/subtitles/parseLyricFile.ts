// The reader of a lyric or subtitle file, chosen by its name's extension.
import { parseAss } from "./assReader";
import { parseLrc } from "./lrcReader";
import { parseTimedSubtitles } from "./subtitleCues";
import type { ImportedLyrics, SubtitleSide } from "./types";

export function parseLyricFile(text: string, fileName: string, side?: SubtitleSide): ImportedLyrics {
  const extension = fileName.slice(fileName.lastIndexOf(".") + 1).toLowerCase();
  switch (extension) {
    case "srt":
    case "vtt":
      return parseTimedSubtitles(text, side);
    case "lrc":
      return parseLrc(text);
    case "ass":
      return parseAss(text);
    default:
      return { text };
  }
}
