// The two timed lines of the in-page export tests, shared by the test and its harness page.
import type { LyricsLine } from "../../../../page/editor/lyrics/types";

function timedLine(id: string, words: [string, number, number][]): LyricsLine {
  return {
    id,
    text: words.map(([w]) => w).join(" "),
    syllables: words.map(([text, startTime, endTime], i) => ({ id: `${id}-${i}`, text, startTime, endTime })),
    startTime: words[0][1],
    endTime: words[words.length - 1][2],
    isVerseStart: id === "l1",
  };
}

export const lines: LyricsLine[] = [
  timedLine("l1", [
    ["HELLO", 0.5, 1.1],
    ["WORLD", 1.1, 1.7],
  ]),
  timedLine("l2", [
    ["SECOND", 1.8, 2.3],
    ["LINE", 2.3, 2.8],
  ]),
];
