import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { splitCjkUnits } from "../../../../page/editor/lyrics/cjk";
import {
  deriveLineTimes,
  lyricsTextFromLines,
  parseLyricsText,
  swapLanguages,
  toggleVerseBreakInText,
} from "../../../../page/editor/lyrics/grammar";
import { roundTime } from "../../../../page/editor/lyrics/time";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";

// A syllable as [text, ruby] or its bare text; a line as its syllables, verse start and translation.
type Shape = { syl: (string | [string, string])[]; verse: boolean; tr?: string };

function shape(lines: LyricsLine[]): Shape[] {
  return lines.map((line) => ({
    syl: line.syllables.map((s) => (s.ruby !== undefined ? ([s.text, s.ruby] as [string, string]) : s.text)),
    verse: line.isVerseStart,
    ...(line.translation !== undefined ? { tr: line.translation } : {}),
  }));
}

describe("parseLyricsText", () => {
  it.each<[string, string, Shape[]]>([
    ["empty text", "", []],
    ["blank rows only", "\n  \n\t", []],
    ["Latin words", "Hello  world", [{ syl: ["Hello", "world"], verse: true }]],
    ["Vietnamese words", "Anh yêu em", [{ syl: ["Anh", "yêu", "em"], verse: true }]],
    [
      "blank rows start verses, several count as one",
      "\n\nHello world\nagain\n\n\n \nBye",
      [
        { syl: ["Hello", "world"], verse: true },
        { syl: ["again"], verse: false },
        { syl: ["Bye"], verse: true },
      ],
    ],
    [
      "carriage returns vanish",
      "a\r\nb\r\n",
      [
        { syl: ["a"], verse: true },
        { syl: ["b"], verse: false },
      ],
    ],
    [
      "translation",
      "I love you | Em yêu anh",
      [{ syl: ["I", "love", "you"], verse: true, tr: "Em yêu anh" }],
    ],
    ["bar at the start is text", "| a b", [{ syl: ["|", "a", "b"], verse: true }]],
    ["further bars stay in the translation", "a || b", [{ syl: ["a"], verse: true, tr: "| b" }]],
    ["empty translation is not stored", "a |", [{ syl: ["a"], verse: true }]],
    ["ruby then plain base", "ab[x]cd", [{ syl: [["ab", "x"], "cd"], verse: true }]],
    ["stray brackets are lost", "[x]", [{ syl: ["x"], verse: true }]],
    ["empty reading", "ab[]", [{ syl: ["ab"], verse: true }]],
    ["brackets only", "[]", [{ syl: ["[]"], verse: true }]],
    ["Japanese ruby is one syllable", "漢字[かんじ]を", [{ syl: [["漢字", "かんじ"], "を"], verse: true }]],
    ["ruby on one kanji", "時[とき]", [{ syl: [["時", "とき"]], verse: true }]],
    ["small kana joins", "ちょっと", [{ syl: ["ちょっ", "と"], verse: true }]],
    ["small katakana and length mark", "キャンディー", [{ syl: ["キャ", "ン", "ディー"], verse: true }]],
    ["iteration mark", "時々", [{ syl: ["時々"], verse: true }]],
    ["Korean", "사랑해 요", [{ syl: ["사", "랑", "해", "요"], verse: true }]],
    ["Chinese punctuation", "東京、大阪", [{ syl: ["東", "京、", "大", "阪"], verse: true }]],
    ["full-width marks", "我爱你！你好？", [{ syl: ["我", "爱", "你！", "你", "好？"], verse: true }]],
    ["Latin before CJK", "ABC漢字", [{ syl: ["ABC", "漢", "字"], verse: true }]],
    ["Latin after CJK", "漢字ABC", [{ syl: ["漢", "字", "ABC"], verse: true }]],
    [
      "CJK row with translation",
      "愛してる | I love you",
      [{ syl: ["愛", "し", "て", "る"], verse: true, tr: "I love you" }],
    ],
  ])("%s", (_, text, expected) => {
    expect(shape(parseLyricsText(text))).toEqual(expected);
  });

  it("builds ids from text rows counting blank rows, with no times", () => {
    const lines = parseLyricsText("\n\nHello world\n\nBye");
    expect(lines.map((l) => l.id)).toEqual([
      expect.stringMatching(/^line-2-[0-9a-z]{0,9}$/),
      expect.stringMatching(/^line-4-[0-9a-z]{0,9}$/),
    ]);
    expect(lines[0].syllables.map((s) => s.id)).toEqual([
      expect.stringMatching(/^syl-2-0-[0-9a-z]{0,9}$/),
      expect.stringMatching(/^syl-2-1-[0-9a-z]{0,9}$/),
    ]);
    const times = lines.flatMap((l) => [l, ...l.syllables]).map((r) => [r.startTime, r.endTime]);
    expect(times.flat().every((t) => t === null)).toBe(true);
  });

  it("writes the line text as its syllables joined by single spaces", () => {
    expect(parseLyricsText("愛してる").map((l) => l.text)).toEqual(["愛 し て る"]);
    expect(parseLyricsText("  ab[x]cd\t ef ").map((l) => l.text)).toEqual(["ab cd ef"]);
  });
});

describe("splitCjkUnits", () => {
  it.each([
    ["きゃく", ["きゃ", "く"]],
    ["東京。", ["東", "京。"]],
    ["Aっ", ["A", "っ"]],
    ["Aーか", ["Aー", "か"]],
    ["A、か", ["A、", "か"]],
    ["、か", ["、", "か"]],
    ["っ", ["っ"]],
    ["か…", ["か…"]],
    ["", [""]],
  ])("%s", (text, units) => {
    expect(splitCjkUnits(text)).toEqual(units);
  });
});

describe("deriveLineTimes", () => {
  const line = (times: [number | null, number | null][]): LyricsLine => ({
    id: "l",
    text: "",
    syllables: times.map(([startTime, endTime], i) => ({ id: `s${i}`, text: "x", startTime, endTime })),
    startTime: 99,
    endTime: 99,
    isVerseStart: true,
  });
  it.each<[string, [number | null, number | null][], number | null, number | null]>([
    [
      "nothing started",
      [
        [null, null],
        [null, null],
      ],
      null,
      null,
    ],
    [
      "open last syllable ends the line at its start",
      [
        [1, 2],
        [2.5, null],
      ],
      1,
      2.5,
    ],
    [
      "an earlier end past the open start wins",
      [
        [1, 4],
        [2, null],
      ],
      1,
      4,
    ],
    [
      "unsynced syllables are skipped",
      [
        [null, null],
        [3, 3.5],
      ],
      3,
      3.5,
    ],
    ["no rounding", [[1.00049, 2.00051]], 1.00049, 2.00051],
  ])("%s", (_, times, start, end) => {
    const source = line(times);
    const derived = deriveLineTimes(source);
    expect([derived.startTime, derived.endTime]).toEqual([start, end]);
    expect(source.startTime).toBe(99);
  });
});

describe("text transforms", () => {
  it("rebuilds the text with readings and verse breaks, without translations", () => {
    const lines = parseLyricsText("\n漢字[かんじ]を  a\nb | B\n\n\nc[x]d");
    expect(lyricsTextFromLines(lines)).toBe("漢字[かんじ] を a\nb\n\nc[x] d");
  });

  it("swaps primary and translation on rows that have both", () => {
    expect(swapLanguages("A | B\nC\n| D\nx|y\nE |  ")).toBe("B | A\nC\n| D\ny | x\nE |  ");
  });

  it.each<[string, string, number, boolean, string]>([
    ["inserts a break", "a\nb\nc", 1, true, "a\n\nb\nc"],
    ["counts non-blank rows only", "a\n\nb\nc", 2, true, "a\n\nb\n\nc"],
    ["removes every blank row before the row", "a\n\n \nb", 1, false, "a\nb"],
    ["keeps a break that is there", "a\n\nb", 1, true, "a\n\nb"],
    ["nothing to remove", "a\nb", 1, false, "a\nb"],
    ["no such row", "a\nb", 5, true, "a\nb"],
  ])("toggleVerseBreakInText: %s", (_, text, n, on, expected) => {
    expect(toggleVerseBreakInText(text, n, on)).toBe(expected);
  });
});

describe("round trip", () => {
  const fragments = [
    "Hello",
    "yêu",
    "anh",
    "漢字[かんじ]",
    "ちょっと",
    "キャンディー",
    "사랑해",
    "東京、",
    "我爱你。",
    "ab[x]cd",
    "[]",
    "[x]",
    "]",
    "|",
    "||",
    "ー",
    "…",
    "々",
    " ",
    "  ",
    "\t",
    "\n",
    "\n\n",
    "\r\n",
  ];
  const piece = fc.oneof(
    { weight: 4, arbitrary: fc.constantFrom(...fragments) },
    { weight: 1, arbitrary: fc.string({ unit: "grapheme", maxLength: 4 }) },
  );
  const lyricText = fc.array(piece, { maxLength: 30 }).map((parts) => parts.join(""));

  it("parsing the rebuilt text keeps syllable texts, readings and verse starts", () => {
    fc.assert(
      fc.property(lyricText, (text) => {
        const lines = parseLyricsText(text);
        const strip = (shaped: Shape[]) => shaped.map(({ syl, verse }) => ({ syl, verse }));
        expect(strip(shape(parseLyricsText(lyricsTextFromLines(lines))))).toEqual(strip(shape(lines)));
      }),
      { numRuns: 500 },
    );
  });
});

describe("roundTime", () => {
  it.each([
    [0.0625, 0.063],
    [-0.0625, -0.063],
    [2.0005, 2.001],
    [1.0005, 1],
    [1.2345, 1.234],
    [-0.0005, -0.001],
    [12.3456789, 12.346],
    [0.1 + 0.2, 0.3],
  ])("%s -> %s", (value, rounded) => {
    expect(roundTime(value)).toBe(rounded);
  });
});
