// Advanced SubStation: dialogue lines of the events section, with karaoke tags read as syllable times.
import { type ImportedLyrics, importedFromRows, type TimedRow, type TimedSyllable } from "./types";

const DEFAULT_COLUMNS = [
  "layer",
  "start",
  "end",
  "style",
  "name",
  "marginl",
  "marginr",
  "marginv",
  "effect",
  "text",
];

/** Seconds of an ASS time (h:mm:ss.cc); null when the field is not one. */
export function parseAssTime(field: string): number | null {
  const m = /^(\d+):(\d{2}):(\d{2})\.(\d{1,2})$/.exec(field.trim());
  if (!m) return null;
  const centis =
    Number(m[1]) * 360000 + Number(m[2]) * 6000 + Number(m[3]) * 100 + Number(m[4].padEnd(2, "0"));
  // Hours too many to count make no time.
  return Number.isFinite(centis) ? centis / 100 : null;
}

// "\{", "\}" and a backslash followed by a word joiner are how text that looks like override code is
// written (the subtitle writer does so); they read back as the characters themselves.
const TEXT_ESCAPE = /\\([Nnh{}\u2060])/g;

export function cleanAssText(piece: string): string {
  return piece
    .replace(TEXT_ESCAPE, (_, c: string) =>
      c === "N" || c === "n" || c === "h" ? " " : c === "\u2060" ? "\\" : c,
    )
    .replace(/\s+/g, " ");
}

type Piece = { block: string } | { run: string };

// Override blocks run from "{" to the next "}"; an escaped brace or an unclosed "{" is text.
function splitOverrides(text: string): Piece[] {
  const pieces: Piece[] = [];
  let run = "";
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "\\" && (text[i + 1] === "{" || text[i + 1] === "}")) {
      run += text.slice(i, i + 2);
      i += 2;
      continue;
    }
    const close = c === "{" ? text.indexOf("}", i + 1) : -1;
    if (close < 0) {
      run += c;
      i++;
      continue;
    }
    if (run !== "") pieces.push({ run });
    run = "";
    pieces.push({ block: text.slice(i + 1, close) });
    i = close + 1;
  }
  if (run !== "") pieces.push({ run });
  return pieces;
}

const KARAOKE_TAG = /\\(?:kf|ko|k|K)(\d+)/;
// "\p1" and above switch the text that follows into a vector drawing ("m 0 0 l 100 0 ..."), "\p0" back to
// text; "\pos" and "\pbo" are other tags. The last one in a block wins.
const DRAWING_TAG = /\\p(\d+)/g;

/** Whether the block turns drawing on (true) or off (false); null when it holds no drawing tag. */
function drawingModeOf(block: string): boolean | null {
  const tags = [...block.matchAll(DRAWING_TAG)];
  const last = tags[tags.length - 1];
  return last ? Number(last[1]) > 0 : null;
}

export function parseAssKaraoke(
  text: string,
  lineStart: number,
): { text: string; syllables: TimedSyllable[] } {
  const syllables: TimedSyllable[] = [];
  // Durations are kept in whole centiseconds, as the tags give them, and added to the line's start in
  // whole milliseconds (the precision of stored times), so that long lines gather no rounding noise.
  const startMs = Math.round(lineStart * 1000);
  const at = (cs: number) => (startMs + cs * 10) / 1000;
  let elapsedCs = 0;
  let pendingCs: number | null = null;
  let prefix = "";
  let lineText = "";
  let drawing = false;
  for (const piece of splitOverrides(text)) {
    if ("block" in piece) {
      drawing = drawingModeOf(piece.block) ?? drawing;
      const tag = KARAOKE_TAG.exec(piece.block);
      if (!tag) continue;
      if (pendingCs !== null) elapsedCs += pendingCs;
      pendingCs = Number(tag[1]);
      continue;
    }
    // A drawing is no text, but a karaoke duration it takes still passes, as for a tag without text.
    const run = drawing ? "" : cleanAssText(piece.run);
    lineText += run;
    if (pendingCs !== null) {
      const start = at(elapsedCs);
      elapsedCs += pendingCs;
      const sylText = (prefix + run).trim();
      if (sylText !== "") syllables.push({ text: sylText, startTime: start, endTime: at(elapsedCs) });
      prefix = "";
      pendingCs = null;
    } else if (syllables.length > 0) {
      const last = syllables[syllables.length - 1];
      last.text += run;
    } else {
      prefix += run;
    }
  }
  return { text: lineText.trim(), syllables };
}

export function parseAss(text: string): ImportedLyrics {
  const rows: TimedRow[] = [];
  let inEvents = false;
  let columns = DEFAULT_COLUMNS;
  for (const raw of text.replace(/^\uFEFF/, "").split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith("[")) {
      inEvents = line.toLowerCase() === "[events]";
      continue;
    }
    if (!inEvents) continue;
    const lower = line.toLowerCase();
    if (lower.startsWith("format:")) {
      columns = line
        .slice(line.indexOf(":") + 1)
        .split(",")
        .map((c) => c.trim().toLowerCase());
      continue;
    }
    if (!lower.startsWith("dialogue:")) continue;
    const fields = splitFields(line.slice(line.indexOf(":") + 1).trim(), columns.length);
    if (!fields) continue;
    const field = (name: string) => fields[columns.indexOf(name)] ?? "";
    const start = parseAssTime(field("start"));
    const end = parseAssTime(field("end"));
    if (start === null || end === null || end <= start) continue;
    const karaoke = parseAssKaraoke(field("text"), start);
    // A karaoke duration too long for a number makes the line malformed.
    if (karaoke.text === "" || !karaoke.syllables.every((s) => Number.isFinite(s.endTime))) continue;
    const row: TimedRow = { text: karaoke.text, startTime: start, endTime: end };
    if (karaoke.syllables.length > 0) row.syllables = karaoke.syllables;
    rows.push(row);
  }
  return importedFromRows(rows);
}

// The last column takes the rest of the line, commas included.
function splitFields(body: string, count: number): string[] | null {
  const fields: string[] = [];
  let from = 0;
  for (let i = 0; i < count - 1; i++) {
    const comma = body.indexOf(",", from);
    if (comma < 0) return null;
    fields.push(body.slice(from, comma));
    from = comma + 1;
  }
  fields.push(body.slice(from));
  return fields;
}
