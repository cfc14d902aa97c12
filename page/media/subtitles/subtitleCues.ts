// SubRip and WebVTT: cues with their cleaned text rows, and the plain-text conversion of WebVTT.
import { type ImportedLyrics, importedFromRows, type SubtitleSide, type TimedRow } from "./types";

export interface SubtitleCue {
  rows: string[];
  startTime: number;
  endTime: number;
}

const CUE_TIME = String.raw`(?:\d+:)?\d{2}:\d{2}[.,]\d{1,3}`;
const TIMING_ROW = new RegExp(String.raw`^(${CUE_TIME})\s+-->\s+(${CUE_TIME})(?:\s|$)`);
const HEADER_BLOCK = /^(?:WEBVTT|NOTE|STYLE|REGION)(?:\s|$)/;
const INLINE_STAMP = /<(?:\d{2}:)?\d{2}:\d{2}\.\d{3}>/g;

/** Seconds of a cue time; the fraction is decimal, so ",5" is half a second and ",050" fifty milliseconds. */
export function parseCueTime(time: string): number {
  const pieces = time.replace(",", ".").split(":");
  const seconds = Number(pieces[pieces.length - 1]);
  const minutes = pieces.length >= 2 ? Number(pieces[pieces.length - 2]) : 0;
  const hours = pieces.length === 3 ? Number(pieces[0]) : 0;
  return hours * 3600 + minutes * 60 + seconds;
}

function stripMarkup(text: string): string {
  return text
    .replace(INLINE_STAMP, "")
    .replace(/<[^>]*>/g, "")
    .replaceAll("&nbsp;", " ")
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&amp;", "&");
}

export function cleanCueText(row: string): string {
  return stripMarkup(row).trim();
}

export function parseSubtitleCues(text: string): SubtitleCue[] {
  const cues: SubtitleCue[] = [];
  const body = text.replace(/^\uFEFF/, "").replaceAll("\r", "");
  for (const block of body.split(/\n\s*\n/)) {
    const rows = block.split("\n").map((r) => r.trim());
    if (HEADER_BLOCK.test(rows[0])) continue;
    const timingIndex = rows.findIndex((r) => TIMING_ROW.test(r));
    if (timingIndex < 0) continue;
    const [, start, end] = TIMING_ROW.exec(rows[timingIndex])!;
    const startTime = parseCueTime(start);
    const endTime = parseCueTime(end);
    if (!Number.isFinite(startTime) || !Number.isFinite(endTime) || endTime <= startTime) continue;
    const cueRows = rows
      .slice(timingIndex + 1)
      .map(cleanCueText)
      .filter((r) => r !== "");
    if (cueRows.length > 0) cues.push({ rows: cueRows, startTime, endTime });
  }
  return cues;
}

export function subtitleCueRows(text: string): string[][] {
  return parseSubtitleCues(text).map((c) => c.rows);
}

// UTF-16 code units, so characters outside the Basic Multilingual Plane never count.
const CJK_RANGES: [number, number][] = [
  [0x3040, 0x30ff],
  [0x3400, 0x4dbf],
  [0x4e00, 0x9fff],
  [0xf900, 0xfaff],
  [0xff66, 0xff9f],
  [0xac00, 0xd7af],
];

export function isCjkText(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (CJK_RANGES.some(([lo, hi]) => unit >= lo && unit <= hi)) return true;
  }
  return false;
}

/** One lyric row from a cue's rows: the synced side first, the rest after " | " as its translation. */
export function pickSubtitleSide(rows: string[], side: SubtitleSide): string {
  if (rows.length <= 1) return rows[0] ?? "";
  const found = rows.findIndex((r) => isCjkText(r) === (side === "cjk"));
  const primary = Math.max(found, 0);
  const rest = rows
    .filter((_, i) => i !== primary)
    .join(" ")
    .trim();
  return rest === "" ? rows[primary] : `${rows[primary]} | ${rest}`;
}

export interface BilingualDetection {
  cues: string[][];
  bilingual: boolean;
  sampleNative: string;
  sampleLatin: string;
}

export function detectBilingualSubtitles(text: string): BilingualDetection {
  const cues = subtitleCueRows(text);
  for (const rows of cues) {
    if (rows.length < 2) continue;
    const native = rows.find((r) => isCjkText(r));
    const latin = rows.find((r) => !isCjkText(r));
    if (native !== undefined && latin !== undefined) {
      return { cues, bilingual: true, sampleNative: native, sampleLatin: latin };
    }
  }
  return { cues, bilingual: false, sampleNative: "", sampleLatin: "" };
}

/** Untimed lyric text of a subtitle file, one row per cue, repeats of the row before dropped. */
export function bilingualSubtitlesToText(text: string, side: SubtitleSide): string {
  const kept: string[] = [];
  for (const rows of subtitleCueRows(text)) {
    const row = pickSubtitleSide(rows, side);
    if (row !== kept[kept.length - 1]) kept.push(row);
  }
  return kept.join("\n");
}

export function parseTimedSubtitles(text: string, side?: SubtitleSide): ImportedLyrics {
  const rows: TimedRow[] = parseSubtitleCues(text).map((cue) => ({
    text: side ? pickSubtitleSide(cue.rows, side) : cue.rows.join(" "),
    startTime: cue.startTime,
    endTime: cue.endTime,
  }));
  return importedFromRows(rows);
}

export function vttToLyricText(text: string): string {
  const kept: string[] = [];
  for (const raw of text.replaceAll("\r", "").split("\n")) {
    const line = raw.trim();
    if (
      line === "" ||
      line === "WEBVTT" ||
      /^(?:Kind:|Language:|NOTE|STYLE)/.test(line) ||
      line.includes("-->") ||
      /^\d+$/.test(line)
    ) {
      continue;
    }
    const clean = stripMarkup(line).trim();
    if (clean !== "" && clean !== kept[kept.length - 1]) kept.push(clean);
  }
  return kept.join("\n");
}
