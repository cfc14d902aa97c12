// Properties of the subtitle and lyric readers over generated files (well-formed pieces, broken pieces and
// noise mixed): they never throw, every time is a finite number of at least 0, rows end after they start,
// and the lyric text has one line per timed row, so that the store applies the timings.
import { fc, test } from "@fast-check/vitest";
import { describe, expect } from "vitest";
import { parseLyricsText } from "../../../page/editor/lyrics/grammar";
import { parseLyricFile } from "../../../page/media/subtitles/parseLyricFile";
import type { ImportedLyrics } from "../../../page/media/subtitles/types";

const digits = (min: number, max: number) =>
  fc.string({ unit: fc.constantFrom(..."0123456789"), minLength: min, maxLength: max });
// Mostly ordinary numbers, now and then one of hundreds of digits (beyond the largest double).
const number = fc.oneof({ weight: 6, arbitrary: digits(1, 3) }, { weight: 1, arbitrary: digits(300, 400) });
const sep = fc.constantFrom(".", ".", ",", ":", "");
// Two digits mostly, as the formats ask, sometimes fewer or more.
const twoDigits = fc.oneof({ weight: 4, arbitrary: digits(2, 2) }, digits(0, 3));

const words = fc.oneof(
  fc.constantFrom(
    "hello",
    "漢字",
    "かんじ",
    "a | b",
    "| x",
    "<b>bold</b>",
    "&amp;",
    "&nbsp;",
    "\\N",
    "\t",
    " ",
  ),
  fc.string({ maxLength: 8 }),
);
const lineBreak = fc.constantFrom("\n", "\r\n", "\n\n", "\r", "\n \n");

// SubRip and WebVTT: cues with numbers, timings (some malformed) and tagged rows, plus header blocks.
const cueTime = fc
  .tuple(fc.option(number, { nil: undefined }), twoDigits, twoDigits, sep, digits(0, 4))
  .map(([h, m, s, dot, frac]) => `${h !== undefined ? `${h}:` : ""}${m}:${s}${dot}${frac}`);
const cue = fc
  .tuple(
    fc.option(digits(1, 3), { nil: "" }),
    cueTime,
    fc.constantFrom(" --> ", "-->", " --> ", "\t-->\t"),
    cueTime,
    fc.constantFrom("", " align:start", " position:10%"),
    fc.array(words, { maxLength: 3 }),
  )
  .map(([n, a, arrow, b, settings, rows]) => [n, `${a}${arrow}${b}${settings}`, ...rows].join("\n"));
const subtitleText = fc
  .array(
    fc.oneof({ weight: 4, arbitrary: cue }, fc.constantFrom("WEBVTT", "NOTE x", "STYLE", "\uFEFF"), words),
    {
      maxLength: 8,
    },
  )
  .chain((blocks) => fc.tuple(fc.constant(blocks), fc.array(lineBreak, { minLength: blocks.length })))
  .map(([blocks, breaks]) => blocks.map((b, i) => b + breaks[i]).join(""));

// Advanced SubStation: an events section with dialogue lines, karaoke tags and broken fields.
const assTime = fc
  .tuple(number, twoDigits, twoDigits, sep, digits(0, 3))
  .map(([h, m, s, dot, cs]) => `${h}:${m}:${s}${dot}${cs}`);
const karaoke = fc
  .array(
    fc.oneof(
      fc
        .tuple(fc.constantFrom("\\k", "\\K", "\\kf", "\\ko", "\\b1\\k"), number)
        .map(([t, n]) => `{${t}${n}}`),
      fc.constantFrom("{", "}", "{\\i1}", "\\{", "\\N"),
      words,
    ),
    { maxLength: 6 },
  )
  .map((parts) => parts.join(""));
const dialogue = fc
  .tuple(fc.constantFrom("Dialogue:", "dialogue: ", "Comment:"), assTime, assTime, karaoke, fc.nat(3))
  .map(([head, a, b, text, drop]) =>
    `${head} 0,${a},${b},Default,,0,0,0,,${text}`.slice(0, drop ? -drop : undefined),
  );
const assText = fc
  .array(
    fc.oneof(
      { weight: 4, arbitrary: dialogue },
      fc.constantFrom(
        "[Events]",
        "[events]",
        "[Script Info]",
        "Format: Layer, Start, End, Text",
        "Format: Text",
      ),
      words,
    ),
    { maxLength: 8 },
  )
  .map((lines) => `[Events]\n${lines.join("\n")}`);

// LRC: line stamps (several per line), word stamps and offset tags of any sign and size.
const lrcTime = fc.tuple(number, twoDigits, sep, digits(0, 4)).map(([m, s, dot, f]) => `${m}:${s}${dot}${f}`);
const lrcLine = fc
  .tuple(
    fc.array(
      lrcTime.map((t) => `[${t}]`),
      { maxLength: 3 },
    ),
    fc.array(
      fc.oneof(
        lrcTime.map((t) => `<${t}>`),
        words,
      ),
      { maxLength: 5 },
    ),
  )
  .map(([stamps, rest]) => stamps.join("") + rest.join(""));
const lrcText = fc
  .array(
    fc.oneof(
      { weight: 4, arbitrary: lrcLine },
      fc.tuple(fc.constantFrom("", "+", "-"), number).map(([sign, n]) => `[offset:${sign}${n}]`),
      fc.constantFrom("[ti:Title]", "\uFEFF"),
    ),
    { maxLength: 8 },
  )
  .map((lines) => lines.join("\n"));

// Inputs that once gave endless times (numbers beyond the largest double): such lines are now skipped.
const huge = "8".repeat(320);
const assFound = [
  [`[Events]\nDialogue: 0,0:00:00.0,0:00:00.8,Default,,0,0,0,,{\\k4${huge}}{\\k0`],
  [`[Events]\nDialogue: 0,0:00:00.00,${huge}:00:00.00,Default,,0,0,0,,hi`],
] as [string][];
const lrcFound = [
  [`[offset:${huge}]\n[0:00]hello`],
  [`[${huge}:00]hello`],
  [`[00:01]<${huge}:00>a<00:02>b`],
] as [string][];

const isTime = (t: unknown) => typeof t === "number" && Number.isFinite(t) && t >= 0;

function checkImported(result: ImportedLyrics, syllablesOrdered: boolean) {
  expect(typeof result.text).toBe("string");
  const rows = result.timedRows ?? [];
  if (rows.length === 0) return;
  // The store applies the timings only when every line of the text has its row.
  expect(parseLyricsText(result.text)).toHaveLength(rows.length);
  for (const row of rows) {
    expect(isTime(row.startTime)).toBe(true);
    if (row.endTime != null) {
      expect(isTime(row.endTime)).toBe(true);
      expect(row.endTime).toBeGreaterThan(row.startTime);
    }
    for (const s of row.syllables ?? []) {
      expect(isTime(s.startTime)).toBe(true);
      if (s.endTime != null) {
        expect(isTime(s.endTime)).toBe(true);
        if (syllablesOrdered) expect(s.endTime).toBeGreaterThanOrEqual(s.startTime);
      }
    }
  }
}

describe("subtitle and lyric readers", () => {
  test.prop([
    subtitleText,
    fc.constantFrom("a.srt", "b.VTT"),
    fc.constantFrom(undefined, "cjk", "latin" as const),
  ])("SubRip and WebVTT", (text, name, side) => {
    const result = parseLyricFile(text, name, side);
    checkImported(result, true);
    for (const row of result.timedRows ?? []) expect(row.syllables).toBeUndefined();
  });

  // Karaoke tags only add non-negative durations, so a syllable never ends before it starts.
  test.prop([assText], { examples: assFound })("Advanced SubStation", (text) =>
    checkImported(parseLyricFile(text, "song.ass"), true),
  );

  // Word stamps are taken as written (a later stamp may carry an earlier time); the store lengthens such
  // syllables to the minimum when it applies them. Rows come out sorted by their starts.
  test.prop([lrcText], { examples: lrcFound })("LRC", (text) => {
    const result = parseLyricFile(text, "song.lrc");
    checkImported(result, false);
    const starts = (result.timedRows ?? []).map((r) => r.startTime);
    expect(starts).toEqual([...starts].sort((a, b) => a - b));
  });

  test.prop([
    fc.oneof(subtitleText, assText, lrcText, fc.string({ unit: "binary" })),
    fc.string({ maxLength: 12 }),
  ])("any text under any file name reads without throwing", (text, name) => {
    const result = parseLyricFile(text, name);
    expect(typeof result.text).toBe("string");
  });
});
