// Properties of the lyric grammar over any text: parsing never throws, every non-blank row becomes one line,
// and rebuilding the text from the lines keeps the rows.
//
// The round trip text → lines → text is allowed exactly this normalisation of a row: white space trimmed
// and collapsed to single blanks, the translation after the first "|" (at position 1 or later) dropped,
// brackets that give no reading ("[]", unmatched "[" or "]") dropped, CJK text written one unit per
// syllable with blanks between, and blank rows reduced to one before each verse start (none at the top).
// Everything else of the primary text survives, in order, and a second round trip changes nothing.
import { fc, test } from "@fast-check/vitest";
import { describe, expect } from "vitest";
import { lyricsTextFromLines, parseLyricsText, splitTranslation } from "../../../page/editor/lyrics/grammar";

// Pieces that exercise the grammar's rules, mixed with arbitrary text of any plane.
const fragments = [
  "word",
  "ab[x]cd",
  "時[とき]",
  "[]",
  "[",
  "]",
  "[x]",
  "|",
  " | ",
  "||",
  "きゃく",
  "ちょっと",
  "東京、大阪",
  "ABC漢字",
  "사랑해",
  "ー",
  "々",
  "…",
  "\u0301",
  "\u200d",
  "👩‍👩‍👧",
  "\ud800",
  " ",
  "\t",
  "\u3000",
  "\u00a0",
  "\uFEFF",
  "\n",
  "\n\n",
  "\r\n",
  "\u2028",
];
const lyricText = fc
  .array(
    fc.oneof(
      { weight: 3, arbitrary: fc.constantFrom(...fragments) },
      { weight: 1, arbitrary: fc.string({ unit: "binary", maxLength: 6 }) },
      { weight: 1, arbitrary: fc.string({ unit: "grapheme", maxLength: 6 }) },
    ),
    { maxLength: 40 },
  )
  .map((parts) => parts.join(""));

const nonBlankRows = (text: string) => text.split("\n").filter((row) => row.trim() !== "");
const primaryOf = (row: string) => splitTranslation(row.trim())?.primary ?? row.trim();
// The characters the round trip keeps: everything but white space and brackets.
const kept = (text: string) => text.replace(/[\s[\]]/g, "");

describe("lyric grammar over any text", () => {
  test.prop([lyricText])("parses without throwing into one line per non-blank row", (text) => {
    const lines = parseLyricsText(text);
    expect(lines).toHaveLength(nonBlankRows(text).length);
    for (const line of lines) expect(line.syllables.length).toBeGreaterThan(0);
  });

  test.prop([lyricText])("text → lines → text keeps each row's primary text and the verse breaks", (text) => {
    const lines = parseLyricsText(text);
    const rebuilt = lyricsTextFromLines(lines);
    const rows = rebuilt === "" ? [] : rebuilt.split("\n");
    // One row per line, one blank row before every verse start but the first, nothing else.
    expect(rows.filter((row) => row !== "")).toHaveLength(lines.length);
    let at = 0;
    lines.forEach((line, i) => {
      if (i > 0 && line.isVerseStart) expect(rows[at++]).toBe("");
      const row = rows[at++];
      expect(row).toBe(row.trim());
      expect(kept(row)).toBe(kept(primaryOf(nonBlankRows(text)[i])));
    });
    expect(at).toBe(rows.length);
  });

  test.prop([lyricText])("a second round trip changes nothing", (text) => {
    const once = lyricsTextFromLines(parseLyricsText(text));
    const again = parseLyricsText(once);
    expect(lyricsTextFromLines(again)).toBe(once);
    expect(again.map((l) => l.isVerseStart)).toEqual(parseLyricsText(text).map((l) => l.isVerseStart));
  });
});
