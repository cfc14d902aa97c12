import { describe, expect, test } from "vitest";
import { buildAssSubtitles, buildLrcLyrics } from "../../../../page/export/subtitles/subtitleWriters";
import { parseAss, parseAssKaraoke, parseAssTime } from "../../../../page/media/subtitles/assReader";
import { parseLrc, parseLrcTime } from "../../../../page/media/subtitles/lrcReader";
import { parseLyricFile } from "../../../../page/media/subtitles/parseLyricFile";
import type { TimedRow } from "../../../../page/media/subtitles/types";
import { line, subtitleStyle, syl } from "../../export/lyricFixtures";
import { expectOneRowPerLine } from "./oneRowPerLine";

const EVENTS = "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
const dialogue = (start: string, end: string, text: string) =>
  `Dialogue: 0,${start},${end},Default,,0,0,0,,${text}`;

describe("ASS reader", () => {
  test.each([
    ["0:00:01.5", 1.5],
    ["0:00:01.05", 1.05],
    [" 1:02:03.45 ", 3723.45],
    ["0:00:01", null],
    ["0:0:01.00", null],
    ["0:00:01.123", null],
  ])("parseAssTime(%j) = %s", (field, seconds) => {
    expect(parseAssTime(field)).toBe(seconds);
  });

  // [name, karaoke text, line start, line text, syllables as [text, start, end]]
  const karaoke: [string, string, number, string, [string, number, number][]][] = [
    [
      "tags split the syllables",
      "{\\k20}Hel{\\k30}lo",
      10,
      "Hello",
      [
        ["Hel", 10, 10.2],
        ["lo", 10.2, 10.5],
      ],
    ],
    [
      "a line start between centiseconds is kept",
      "{\\k20}Hel{\\k30}lo",
      10.123,
      "Hello",
      [
        ["Hel", 10.123, 10.323],
        ["lo", 10.323, 10.623],
      ],
    ],
    [
      "a leading untimed piece joins the first syllable",
      "Oh {\\k20}yeah",
      1,
      "Oh yeah",
      [["Oh yeah", 1, 1.2]],
    ],
    [
      "a tag without text still takes its time",
      "{\\k50}{\\k20}a{\\k10}b",
      0,
      "ab",
      [
        ["a", 0.5, 0.7],
        ["b", 0.7, 0.8],
      ],
    ],
    [
      "\\kf, \\ko and \\K count; other tags are ignored",
      "{\\b1\\kf15}x {\\ko5}y {\\K10\\i1}z",
      2,
      "x y z",
      [
        ["x", 2, 2.15],
        ["y", 2.15, 2.2],
        ["z", 2.2, 2.3],
      ],
    ],
    [
      "untimed text after a syllable joins it",
      "{\\k100}a\\Nb\\hc{\\fs20} d",
      0,
      "a b c d",
      [["a b c d", 0, 1]],
    ],
    ["no tags, no syllables", "{\\pos(1,2)}plain  text", 0, "plain text", []],
    [
      "a drawing is neither text nor a syllable, but its \\k time passes",
      "{\\k20}Hel{\\k30\\p1}m 0 0 l 100 0 100 100 0 100{\\p0\\k25}lo",
      10,
      "Hello",
      [
        ["Hel", 10, 10.2],
        ["lo", 10.5, 10.75],
      ],
    ],
    [
      "a drawing runs to the line's end; \\pos and \\pbo do not start one",
      "{\\pos(1,2)\\pbo4\\k10}Hi {\\p0\\p2\\k10}m 0 0 l 5 5",
      0,
      "Hi",
      [["Hi", 0, 0.1]],
    ],
    [
      "escaped braces and backslashes are text",
      "{\\k10}\\{x\\} {\\k10}a\\\u2060Nb",
      0,
      "{x} a\\Nb",
      [
        ["{x}", 0, 0.1],
        ["a\\Nb", 0.1, 0.2],
      ],
    ],
  ];
  test.each(karaoke)("karaoke: %s", (_, text, start, lineText, syllables) => {
    const parsed = parseAssKaraoke(text, start);
    expect(parsed.text).toBe(lineText);
    expect(parsed.syllables.map((s) => [s.text, s.startTime, s.endTime])).toEqual(syllables);
  });

  test("dialogue lines of the events section only, commas kept, bad lines skipped", () => {
    const file = [
      "\uFEFF[Script Info]",
      "Dialogue: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not an event",
      "[V4+ Styles]",
      "Style: Default,Arial,42",
      EVENTS,
      dialogue("0:00:01.00", "0:00:02.00", "Well, hello, you"),
      dialogue("0:00:03.00", "0:00:03.00", "zero length"),
      dialogue("0:00:04.00", "bad", "bad time"),
      "Dialogue: 0,0:00:05.00,0:00:06.00,Default",
      dialogue("0:00:07.00", "0:00:08.00", "{\\b1}"),
      dialogue("0:00:08.00", "0:00:09.00", "{\\p1}m 0 0 l 100 0 100 100 0 100{\\p0}"),
      "Comment: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,comment",
      `DIALOGUE: 0,0:00:10.00,0:00:11.00,Default,,0,0,0,,{\\k50}Up{\\k50}per`,
      "[Fonts]",
      dialogue("0:00:12.00", "0:00:13.00", "after the events"),
    ].join("\r\n");
    const imported = parseAss(file);
    expect(imported.timedRows).toEqual([
      { text: "Well, hello, you", startTime: 1, endTime: 2 },
      {
        text: "Upper",
        startTime: 10,
        endTime: 11,
        syllables: [
          { text: "Up", startTime: 10, endTime: 10.5 },
          { text: "per", startTime: 10.5, endTime: 11 },
        ],
      },
    ]);
    expectOneRowPerLine(imported, 2);
  });

  test("a Format line sets the columns", () => {
    const file = "[events]\nformat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,a, b";
    expect(parseAss(file).timedRows).toEqual([{ text: "a, b", startTime: 1, endTime: 2 }]);
  });
});

describe("LRC reader", () => {
  test.each([
    ["00:01.5", 1.5],
    ["01:02.5", 62.5],
    ["1:02", 62],
    ["100:00.250", 6000.25],
  ])("parseLrcTime(%j) = %s", (stamp, seconds) => {
    expect(parseLrcTime(stamp)).toBe(seconds);
  });

  const row = (
    text: string,
    startTime: number,
    endTime: number | null,
    syllables?: TimedRow["syllables"],
  ) => ({
    text,
    startTime,
    endTime,
    ...(syllables ? { syllables } : {}),
  });

  // [name, file, rows]
  const files: [string, string, TimedRow[]][] = [
    [
      "a line with two stamps gives two rows sorted among the others",
      "[ti:Song]\n[ar:Someone]\n[00:10.00][00:01.00]Chorus\n[00:05.00]Verse\n[00:12.00]\n[00:13.00]End",
      [row("Chorus", 1, 5), row("Verse", 5, 10), row("Chorus", 10, 13), row("End", 13, null)],
    ],
    [
      "word stamps give syllables; the last one ends at the next row without a closing stamp",
      "[00:01.00]<00:01.00>Hel <00:01.50>lo\n[00:03.00]<00:03.00>next <00:03.40>one<00:03.90>",
      [
        row("Hel lo", 1, 3, [
          { text: "Hel", startTime: 1, endTime: 1.5 },
          { text: "lo", startTime: 1.5, endTime: 3 },
        ]),
        row("next one", 3, null, [
          { text: "next", startTime: 3, endTime: 3.4 },
          { text: "one", startTime: 3.4, endTime: 3.9 },
        ]),
      ],
    ],
    [
      "text before the first word stamp joins the first word",
      "[00:02.00]Oh <00:02.50>yeah",
      [row("Oh yeah", 2, null, [{ text: "Oh yeah", startTime: 2.5, endTime: null }])],
    ],
    [
      "an offset tag of 500 moves every time 0.5 s later",
      "[offset:+500]\r\n[00:01.00]<00:01.00>a <00:01.20>b\r\n[00:02.00]c",
      [
        row("a b", 1.5, 2.5, [
          { text: "a", startTime: 1.5, endTime: 1.7 },
          { text: "b", startTime: 1.7, endTime: 2.5 },
        ]),
        row("c", 2.5, null),
      ],
    ],
    [
      "an offset tag with blanks around its sign and number is read",
      "[offset: -1500]\n[00:02.00]a\n[00:03.00]b\n[Offset:+ 9000 ]",
      [row("a", 0.5, 1.5), row("b", 1.5, null)],
    ],
    [
      "an offset tag with blanks after its sign and number is read",
      "[OFFSET:+ 500 ]\n[00:02.00]a",
      [row("a", 2.5, null)],
    ],
    [
      "a negative offset stops at 0",
      "[00:01.00]first\n[OFFSET:-2000]\n[00:03.50]second",
      [row("first", 0, 1.5), row("second", 1.5, null)],
    ],
    [
      "rows with the same start keep their order and no end",
      "[00:01.00]one\n[00:01.00]two\n[00:02.00]three",
      [row("one", 1, null), row("two", 1, 2), row("three", 2, null)],
    ],
    [
      "stamps must open the line",
      "text [00:01.00]\n[0:1.00]short\n[00:01.5]tenths",
      [row("tenths", 1.5, null)],
    ],
  ];
  test.each(files)("%s", (_, file, rows) => {
    const imported = parseLrc(file);
    expect(imported.timedRows).toEqual(rows);
    expectOneRowPerLine(imported, rows.length);
  });
});

describe("writers and readers agree", () => {
  const style = { ...subtitleStyle, uppercase: false };
  const lines = [
    line([syl("Twin", 1.2, 1.45), syl("kle", 1.45, 1.9), syl("{star}\\N", 2.35, 3.07)], [1, 3.2]),
    line([syl("how", 65.01, 65.5), syl("I", 65.5, 66.25)]),
  ];
  const sylTimes = (rows: TimedRow[] | undefined) =>
    rows?.map((r) => r.syllables?.map((s) => [s.text, s.startTime, s.endTime]));

  test("ASS karaoke tags keep every syllable's text, start and end", () => {
    expect(sylTimes(parseAss(buildAssSubtitles(lines, style)).timedRows)).toEqual([
      [
        ["Twin", 1.2, 1.45],
        ["kle", 1.45, 1.9],
        ["{star}\\N", 2.35, 3.07],
      ],
      [
        ["how", 65.01, 65.5],
        ["I", 65.5, 66.25],
      ],
    ]);
  });

  test("LRC word stamps keep every syllable's start; ends follow the next stamp", () => {
    expect(sylTimes(parseLrc(buildLrcLyrics(lines, style)).timedRows)).toEqual([
      [
        ["Twin", 1.2, 1.45],
        ["kle", 1.45, 2.35],
        ["{star}\\N", 2.35, 65.01],
      ],
      [
        ["how", 65.01, 65.5],
        ["I", 65.5, null],
      ],
    ]);
  });
});

test.each([
  ["song.SRT", "srt"],
  ["clip.vtt", "srt"],
  ["a.b.lrc", "lrc"],
  ["karaoke.Ass", "ass"],
  ["old.ssa", "plain"],
  ["notes.txt", "plain"],
  ["lrc", "lrc"],
])("parseLyricFile reads %s as %s", (name, kind) => {
  const texts: Record<string, string> = {
    srt: "00:00:01,000 --> 00:00:02,000\nx",
    lrc: "[00:01.00]x",
    ass: `${EVENTS}${dialogue("0:00:01.00", "0:00:02.00", "x")}`,
  };
  const text = texts[kind] ?? `${EVENTS}${dialogue("0:00:01.00", "0:00:02.00", "x")}`;
  const imported = parseLyricFile(text, name);
  if (kind === "plain") expect(imported).toEqual({ text });
  else
    expect(imported).toEqual({
      text: "x",
      timedRows: [expect.objectContaining({ text: "x", startTime: 1 })],
    });
});
