import { describe, expect, test } from "vitest";
import type { LyricsLine } from "../../../page/editor/lyrics/types";
import {
  formatAssTime,
  formatLrcTime,
  formatSrtTime,
  toAssColour,
} from "../../../page/export/subtitles/subtitleTime";
import {
  buildAssSubtitles,
  buildLrcLyrics,
  buildSrtSubtitles,
} from "../../../page/export/subtitles/subtitleWriters";
import { line, subtitleStyle, syl } from "./lyricFixtures";

const style = subtitleStyle;

// An untimed line, gaps before a first and a later syllable, a ruby with a translation and a 4 ms
// syllable, a line with a start but no end, and a timed line with an untimed syllable.
const lines: LyricsLine[] = [
  line([syl("la", null, null), syl("la", null, null)], [null, null]),
  line([syl("Hel", 1, 1.25), syl("lo", 1.25, 1.5), syl("world", 2, 2.5)], [0.5, 2.5]),
  line([syl("時", 3, 3.5, "とき"), syl("間", 3.5, 3.504)], [3, 3.504], { translation: "time" }),
  line([syl("Outro", 5, null)], [5, null]),
  line([syl("end", 6, 6.5), syl("now", null, null)], [6, 7]),
];

const ASS_HEADER = `[Script Info]
Title: MiroLune Subtitles
ScriptType: v4.00+
WrapStyle: 0
ScaledBorderAndShadow: yes
PlayResX: 1280
PlayResY: 720

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Arial,42,&H00faf9f7&,&H009ad534&,&H00090909&,&H60000000&,-1,0,0,0,100,100,0,0,1,3,2,5,120,120,80,1

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
`;

const LRC_HEADER = "[ti:MiroLune Lyric]\n[by:MiroLune Web App]\n";

describe("subtitle writers", () => {
  test("ASS: one dialogue per fully timed line with gap and duration tags", () => {
    expect(buildAssSubtitles(lines, style)).toBe(
      `${ASS_HEADER}Dialogue: 0,0:00:00.50,0:00:02.50,Default,,0000,0000,0000,,{\\k50}{\\k25}HEL {\\k25}LO {\\k50}{\\k50}WORLD
Dialogue: 0,0:00:03.00,0:00:03.50,Default,,0000,0000,0000,,{\\k50}時 {\\k1}間
Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0000,0000,0000,,{\\k50}END NOW
`,
    );
  });

  test("LRC: every line with a start, word stamps on timed syllables", () => {
    expect(buildLrcLyrics(lines, style)).toBe(
      `${LRC_HEADER}[00:00.50]<00:01.00>HEL <00:01.25>LO <00:02.00>WORLD
[00:03.00]<00:03.00>時 <00:03.50>間
[00:05.00]OUTRO
[00:06.00]<00:06.00>END NOW
`,
    );
  });

  test("SRT: numbered cues of fully timed lines, no hole where a line is skipped", () => {
    expect(buildSrtSubtitles(lines, style)).toBe(
      `1
00:00:00,500 --> 00:00:02,500
HEL LO WORLD

2
00:00:03,000 --> 00:00:03,504
時 間

3
00:00:06,000 --> 00:00:07,000
END NOW

`,
    );
  });

  test("an empty list gives empty texts; untimed lines give the headers alone", () => {
    for (const build of [buildAssSubtitles, buildLrcLyrics, buildSrtSubtitles])
      expect(build([], style)).toBe("");
    const untimed = [lines[0]];
    expect(buildAssSubtitles(untimed, style)).toBe(ASS_HEADER);
    expect(buildLrcLyrics(untimed, style)).toBe(LRC_HEADER);
    expect(buildSrtSubtitles(untimed, style)).toBe("");
  });

  test("lowercase style keeps the text as typed", () => {
    const lower = { ...style, uppercase: false };
    expect(buildSrtSubtitles([lines[1]], lower)).toContain("\nHel lo world\n");
    expect(buildLrcLyrics([lines[1]], lower)).toContain(">Hel <");
  });

  test("ASS: braces and backslashes in lyrics stay text, and no lyric breaks the dialogue line", () => {
    const tricky = line([syl("{\\b1}", 1, 2), syl("a\\Nb\nc", 2, 3)], [1, 3]);
    const dialogue = buildAssSubtitles([tricky], { ...style, uppercase: false })
      .split("\n")
      .at(-2);
    expect(dialogue).toBe(
      "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0000,0000,0000,,{\\k100}\\{\\\u2060b1\\} {\\k100}a\\\u2060Nb c",
    );
  });

  test("ASS font names: system-ui becomes Arial, a comma cannot shift the style fields", () => {
    const styleLine = (fontFamily: string) =>
      buildAssSubtitles(lines, { ...style, fontFamily })
        .split("\n")
        .find((l) => l.startsWith("Style:"));
    expect(styleLine("MiroLuneCustom-Neon")).toMatch(/^Style: Default,MiroLuneCustom-Neon,42,/);
    expect(styleLine("MiroLuneCustom-Big, Bold")).toBe(
      "Style: Default,MiroLuneCustom-Big Bold,42,&H00faf9f7&,&H009ad534&,&H00090909&,&H60000000&,-1,0,0,0,100,100,0,0,1,3,2,5,120,120,80,1",
    );
  });

  test("SRT: a line break in a lyric never leaves a blank row inside the cue", () => {
    const broken = line([syl("one", 1, 2)], [1, 2]);
    broken.text = "one\n\n two\r\n";
    expect(buildSrtSubtitles([broken], { ...style, uppercase: false })).toBe(
      "1\n00:00:01,000 --> 00:00:02,000\none\ntwo\n\n",
    );
  });
});

describe("time stamps", () => {
  // [seconds, ASS, LRC, SRT]
  const table: [number, string, string, string][] = [
    [0, "0:00:00.00", "00:00.00", "00:00:00,000"],
    [-3, "0:00:00.00", "00:00.00", "00:00:00,000"],
    [65.25, "0:01:05.25", "01:05.25", "00:01:05,250"],
    [1.005, "0:00:01.01", "00:01.01", "00:00:01,005"],
    [1.015, "0:00:01.02", "00:01.02", "00:00:01,015"],
    [0.145, "0:00:00.15", "00:00.15", "00:00:00,145"],
    [2.675, "0:00:02.68", "00:02.68", "00:00:02,675"],
    [1.004, "0:00:01.00", "00:01.00", "00:00:01,004"],
    [1.996, "0:00:02.00", "00:02.00", "00:00:01,996"],
    [1.9996, "0:00:02.00", "00:02.00", "00:00:02,000"],
    [1.0005, "0:00:01.00", "00:01.00", "00:00:01,001"],
    [59.999, "0:01:00.00", "01:00.00", "00:00:59,999"],
    [3599.9996, "1:00:00.00", "60:00.00", "01:00:00,000"],
    [5999.995, "1:40:00.00", "100:00.00", "01:39:59,995"],
    [360000, "100:00:00.00", "6000:00.00", "100:00:00,000"],
  ];
  test.each(table)("%s s", (t, ass, lrc, srt) => {
    expect([formatAssTime(t), formatLrcTime(t), formatSrtTime(t)]).toEqual([ass, lrc, srt]);
  });

  test("karaoke tags round half-way durations up", () => {
    // 2.01 - 1.005 is 1.0049999... as floats; the stored times differ by 1005 ms
    const l = line([syl("a", 1.005, 2.01), syl("b", 2.025, 2.03)], [1, 2.03]);
    expect(buildAssSubtitles([l], style)).toContain(",,{\\k1}{\\k101}A {\\k2}{\\k1}B\n");
  });
});

test.each([
  ["#34d59a", "&H009ad534&"],
  ["#ABCDEF", "&H00EFCDAB&"],
  ["#1a2", "&H0022aa11&"],
  ["red", "&H00FFFFFF&"],
  ["rgb(1, 2, 3)", "&H00FFFFFF&"],
  ["#12345", "&H00FFFFFF&"],
])("toAssColour(%s)", (colour, ass) => {
  expect(toAssColour(colour)).toBe(ass);
});
