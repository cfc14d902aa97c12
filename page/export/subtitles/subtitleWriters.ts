// Subtitle writers: the synced lyrics as ASS (karaoke tags per syllable), LRC (word stamps) and SRT text.
import type { LyricsLine, Syllable } from "../../editor/lyrics/types";
import { applyUppercase } from "../../render/layout";
import type { StyleConfig } from "../../render/styleConfig";
import {
  centisecondsBetween,
  formatAssTime,
  formatLrcTime,
  formatSrtTime,
  toAssColour,
} from "./subtitleTime";

/** The style fields the writers read. */
export type SubtitleStyle = Pick<
  StyleConfig,
  | "fontFamily"
  | "fontSize"
  | "fillColor"
  | "activeColor"
  | "strokeColor"
  | "strokeWidth"
  | "bold"
  | "italic"
  | "uppercase"
>;

const displayText = (text: string, style: SubtitleStyle) => applyUppercase(text, style.uppercase);

// A line break inside a lyric would start a new subtitle line or a new LRC entry; it is read as a blank.
const oneRow = (text: string) => text.replace(/\r\n|\r|\n/g, " ");

const isTimed = (s: Pick<Syllable, "startTime" | "endTime">): s is { startTime: number; endTime: number } =>
  s.startTime !== null && s.endTime !== null;

// Keeps lyric text from becoming override code: "{" and "}" are written as their escapes, and a backslash
// gets a word joiner after it, so that "\N", "\h" or a written "\{" are shown as typed.
export function escapeAssText(text: string): string {
  return oneRow(text).replace(/[\\{}]/g, (c) => (c === "\\" ? "\\\u2060" : `\\${c}`));
}

// Commas separate the fields of a Style line and cannot be escaped in it.
const assFontName = (family: string) => (family === "system-ui" ? "Arial" : family.replace(/[,\r\n]/g, ""));

function assKaraokeText(line: LyricsLine & { startTime: number }, style: SubtitleStyle): string {
  let out = "";
  line.syllables.forEach((syl, i) => {
    const text = escapeAssText(displayText(syl.text, style));
    if (!isTimed(syl)) {
      out += `${text} `;
      return;
    }
    const prev = line.syllables[i - 1];
    let gap = 0;
    if (i === 0) gap = centisecondsBetween(line.startTime, syl.startTime);
    else if (prev.endTime !== null) gap = centisecondsBetween(prev.endTime, syl.startTime);
    if (gap > 0) out += `{\\k${gap}}`;
    out += `{\\k${Math.max(1, centisecondsBetween(syl.startTime, syl.endTime))}}${text} `;
  });
  return out.trim();
}

export function buildAssSubtitles(lines: LyricsLine[], style: SubtitleStyle): string {
  if (lines.length === 0) return "";
  const styleLine = [
    "Style: Default",
    assFontName(style.fontFamily),
    style.fontSize,
    toAssColour(style.fillColor),
    toAssColour(style.activeColor),
    toAssColour(style.strokeColor),
    "&H60000000&",
    style.bold ? -1 : 0,
    style.italic ? -1 : 0,
    "0,0,100,100,0,0,1",
    style.strokeWidth,
    "2,5,120,120,80,1",
  ].join(",");
  const out = [
    "[Script Info]",
    "Title: MiroLune Subtitles",
    "ScriptType: v4.00+",
    "WrapStyle: 0",
    "ScaledBorderAndShadow: yes",
    "PlayResX: 1280",
    "PlayResY: 720",
    "",
    "[V4+ Styles]",
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding",
    styleLine,
    "",
    "[Events]",
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
  ];
  for (const line of lines) {
    if (!isTimed(line)) continue;
    const times = `${formatAssTime(line.startTime)},${formatAssTime(line.endTime)}`;
    out.push(`Dialogue: 0,${times},Default,,0000,0000,0000,,${assKaraokeText(line, style)}`);
  }
  return `${out.join("\n")}\n`;
}

export function buildLrcLyrics(lines: LyricsLine[], style: SubtitleStyle): string {
  if (lines.length === 0) return "";
  let out = "[ti:MiroLune Lyric]\n[by:MiroLune Web App]\n";
  for (const line of lines) {
    if (line.startTime === null) continue;
    let row = `[${formatLrcTime(line.startTime)}]`;
    for (const syl of line.syllables) {
      const text = oneRow(displayText(syl.text, style));
      row += isTimed(syl) ? `<${formatLrcTime(syl.startTime)}>${text} ` : `${text} `;
    }
    out += `${row.trim()}\n`;
  }
  return out;
}

// An empty row would end the cue early, so the text keeps its rows but never a blank one.
const srtCueText = (text: string) =>
  text
    .split(/\r\n|\r|\n/)
    .map((row) => row.trim())
    .filter((row) => row !== "")
    .join("\n");

export function buildSrtSubtitles(lines: LyricsLine[], style: SubtitleStyle): string {
  let out = "";
  let counter = 1;
  for (const line of lines) {
    if (!isTimed(line)) continue;
    out += `${counter}\n${formatSrtTime(line.startTime)} --> ${formatSrtTime(line.endTime)}\n`;
    out += `${srtCueText(displayText(line.text, style))}\n\n`;
    counter++;
  }
  return out;
}
