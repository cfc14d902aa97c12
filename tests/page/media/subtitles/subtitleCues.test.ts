import { describe, expect, test } from "vitest";
import {
  bilingualSubtitlesToText,
  detectBilingualSubtitles,
  isCjkText,
  parseSubtitleCues,
  parseTimedSubtitles,
  pickSubtitleSide,
  vttToLyricText,
} from "../../../../page/media/subtitles/subtitleCues";
import { expectOneRowPerLine } from "./oneRowPerLine";

const SRT = `1
00:00:01,000 --> 00:00:02,500
First line
second row

2
00:00:03,000 --> 00:00:04,000
Next
`;

describe("SubRip and WebVTT cues", () => {
  // [name, file text, expected cues as [start, end, ...rows]]
  const cases: [string, string, [number, number, ...string[]][]][] = [
    [
      "SubRip",
      SRT,
      [
        [1, 2.5, "First line", "second row"],
        [3, 4, "Next"],
      ],
    ],
    [
      "SubRip with a byte-order mark and Windows line breaks",
      `\uFEFF${SRT.replaceAll("\n", "\r\n")}`,
      [
        [1, 2.5, "First line", "second row"],
        [3, 4, "Next"],
      ],
    ],
    [
      "a cue ending where it starts and a cue of tags only are dropped",
      "1\n00:00:01,000 --> 00:00:01,000\nzero\n\n2\n00:00:02,000 --> 00:00:03,000\n<i></i>\n\n3\n00:00:04,000 --> 00:00:05,000\nkept",
      [[4, 5, "kept"]],
    ],
    [
      "a blank line of spaces separates cues; rows before the timing row are ignored",
      "intro\nid-7\n00:00:01.000 --> 00:00:02.000\na\n   \nx\n00:00:03.000 --> 00:00:04.000\nb",
      [
        [1, 2, "a"],
        [3, 4, "b"],
      ],
    ],
    [
      "WebVTT: header, NOTE and STYLE blocks skipped; settings and short times read",
      "WEBVTT Kind: captions\n\nNOTE 00:00:09.000 --> 00:00:10.000\nremark\n\nSTYLE\n::cue { color: red }\n\n" +
        "01:02.500 --> 01:04.000 align:start position:10%\n<v Singer>Hello</v>\n\n" +
        "1:00:00.000 --> 1:00:01.000\nlate",
      [
        [62.5, 64, "Hello"],
        [3600, 3601, "late"],
      ],
    ],
    [
      "inline stamps, tags and entities are cleaned",
      "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<00:00:01.200><c>rock</c>&nbsp;&amp; <00:01.500>roll &lt;3&gt; &amp;lt;",
      [[1, 2, "rock & roll <3> &lt;"]],
    ],
    ["a fraction of one digit is tenths", "00:00:01,5 --> 00:00:02,05\nhalf", [[1.5, 2.05, "half"]]],
    [
      "malformed timing rows are no cue",
      "00:00:01,000 -> 00:00:02,000\nno arrow\n\n0:01,000 --> 0:02,000\nshort\n\n00:00:03,000 --> 00:00:04,000x\nglued",
      [],
    ],
  ];
  test.each(cases)("%s", (_, text, expected) => {
    expect(parseSubtitleCues(text).map((c) => [c.startTime, c.endTime, ...c.rows])).toEqual(expected);
    expectOneRowPerLine(parseTimedSubtitles(text), expected.length);
  });

  test("timed subtitles keep repeated texts, rows of a cue joined by a blank", () => {
    const text = "00:00:01,000 --> 00:00:02,000\nla\nla\n\n00:00:02,000 --> 00:00:03,000\nla la";
    expect(parseTimedSubtitles(text)).toEqual({
      text: "la la\nla la",
      timedRows: [
        { text: "la la", startTime: 1, endTime: 2 },
        { text: "la la", startTime: 2, endTime: 3 },
      ],
    });
  });
});

describe("bilingual subtitles", () => {
  const BILINGUAL = `00:00:01,000 --> 00:00:02,000
Only latin

00:00:02,000 --> 00:00:03,000
君が好き
kimi ga suki

00:00:03,000 --> 00:00:04,000
kimi ga suki
君が好き

00:00:04,000 --> 00:00:05,000
空
sora
sky
`;

  test("the first cue with both scripts gives the samples", () => {
    expect(detectBilingualSubtitles(BILINGUAL)).toMatchObject({
      bilingual: true,
      sampleNative: "君が好き",
      sampleLatin: "kimi ga suki",
    });
    expect(detectBilingualSubtitles(SRT)).toMatchObject({
      bilingual: false,
      sampleNative: "",
      sampleLatin: "",
    });
  });

  test.each([
    [["君が好き", "kimi ga suki"], "latin", "kimi ga suki | 君が好き"],
    [["君が好き", "kimi ga suki"], "cjk", "君が好き | kimi ga suki"],
    [["空", "sora", "sky"], "cjk", "空 | sora sky"],
    [["空", "sora", "sky"], "latin", "sora | 空 sky"],
    [["one", "two"], "cjk", "one | two"],
    [["alone"], "cjk", "alone"],
  ] as const)("pickSubtitleSide(%j, %s)", (rows, side, row) => {
    expect(pickSubtitleSide([...rows], side)).toBe(row);
  });

  test("a side picks the synced row of every cue; the untimed text drops repeats", () => {
    const imported = parseTimedSubtitles(BILINGUAL, "latin");
    expect(imported.text).toBe("Only latin\nkimi ga suki | 君が好き\nkimi ga suki | 君が好き\nsora | 空 sky");
    expectOneRowPerLine(imported, 4);
    expect(bilingualSubtitlesToText(BILINGUAL, "cjk")).toBe(
      "Only latin\n君が好き | kimi ga suki\n空 | sora sky",
    );
  });

  test.each([
    ["ひらがな", true],
    ["カタカナ", true],
    ["ｱｲｳ", true],
    ["사랑해", true],
    ["漢字", true],
    ["abc 漢", true],
    ["😀", false],
    ["𠀀", false],
    ["café", false],
    ["", false],
  ])("isCjkText(%j) = %s", (text, cjk) => {
    expect(isCjkText(text)).toBe(cjk);
  });
});

test("vttToLyricText keeps the sung rows once each, without timings or markup", () => {
  const vtt = [
    "WEBVTT",
    "Kind: captions",
    "Language: en",
    "",
    "1",
    "00:00:01.000 --> 00:00:02.000 align:start",
    "<00:00:01.000><c> Hello</c><00:00:01.500><c> there</c>",
    "",
    "00:00:02.000 --> 00:00:03.000",
    "Hello there",
    "NOTE a remark",
    "Rock &amp; roll",
    "2024",
  ].join("\r\n");
  expect(vttToLyricText(vtt)).toBe("Hello there\nRock & roll");
});
