import { beforeEach, describe, expect, it } from "vitest";
import { parseLyricsText } from "../../../../page/editor/lyrics/grammar";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import type { SyncMode } from "../../../../page/editor/sync/syncSlice";
import { useProjectStore } from "../../../../page/frame/store/projectStore";

const store = useProjectStore;
type Times = [number | null, number | null];
type Step = ["press" | "release" | "finalize", number];

const syllableTimes = (line: LyricsLine): Times[] => line.syllables.map((s) => [s.startTime, s.endTime]);
const lineTimes = (line: LyricsLine): Times => [line.startTime, line.endTime];

function begin(text: string, mode: SyncMode, at: [number, number] = [0, 0]) {
  store.setState(store.getInitialState(), true);
  store.setState({
    lines: parseLyricsText(text),
    syncMode: mode,
    isRecording: true,
    currentLineIndex: at[0],
    currentSyllableIndex: at[1],
  });
}

function run(steps: Step[]) {
  for (const [kind, t] of steps) {
    const s = store.getState();
    if (kind === "press") s.startSyllableSync(t);
    else if (kind === "release") s.endSyllableSync(t);
    else s.finalizeCurrentLine(t);
  }
}

beforeEach(() => store.setState(store.getInitialState(), true));

describe("recording scenarios", () => {
  const cases: {
    name: string;
    mode: SyncMode;
    text: string;
    at?: [number, number];
    steps: Step[];
    syllables: Times[];
    line: Times;
    position: [number, number];
    recording: boolean;
    pushes: number;
  }[] = [
    {
      name: "word mode across a line: releases before the last word do nothing",
      mode: "word",
      text: "one two three\nnext",
      steps: [
        ["press", 1.0],
        ["release", 1.1],
        ["press", 1.5],
        ["release", 1.6],
        ["press", 2.0],
        ["release", 2.6],
      ],
      syllables: [
        [1.0, 1.5],
        [1.5, 2.0],
        [2.0, 2.6],
      ],
      line: [1.0, 2.6],
      position: [1, 0],
      recording: true,
      pushes: 4,
    },
    {
      name: "word mode, a one-word line released at once keeps the minimum length",
      mode: "word",
      text: "solo\nnext",
      steps: [
        ["press", 3.0],
        ["release", 3.02],
      ],
      syllables: [[3.0, 3.05]],
      line: [3.0, 3.05],
      position: [1, 0],
      recording: true,
      pushes: 2,
    },
    {
      name: "word mode, stamps rounded to the thousandth",
      mode: "word",
      text: "a b\nnext",
      steps: [
        ["press", 1.23449],
        ["press", 2.0005],
        ["release", 2.51],
      ],
      syllables: [
        [1.234, 2.001],
        [2.001, 2.51],
      ],
      line: [1.234, 2.51],
      position: [1, 0],
      recording: true,
      pushes: 3,
    },
    {
      name: "word mode, the last word pressed again starts over",
      mode: "word",
      text: "a b\nnext",
      steps: [
        ["press", 1],
        ["press", 2],
        ["press", 2.4],
        ["release", 3],
      ],
      syllables: [
        [1, 2],
        [2.4, 3],
      ],
      line: [1, 3],
      position: [1, 0],
      recording: true,
      pushes: 4,
    },
    {
      name: "word mode, a release on an unpressed last word starts it 0.1 s earlier",
      mode: "word",
      text: "a b\nnext",
      at: [0, 1],
      steps: [["release", 5]],
      syllables: [
        [null, null],
        [4.9, 5],
      ],
      line: [null, 5],
      position: [1, 0],
      recording: true,
      pushes: 1,
    },
    {
      name: "line mode spreads the held time evenly",
      mode: "line",
      text: "a b c d\nnext",
      steps: [
        ["press", 10.0],
        ["release", 12.0],
      ],
      syllables: [
        [10.0, 10.5],
        [10.5, 11.0],
        [11.0, 11.5],
        [11.5, 12.0],
      ],
      line: [10.0, 12.0],
      position: [1, 0],
      recording: true,
      pushes: 2,
    },
    {
      name: "line mode, a short hold still gives every syllable 0.05 s",
      mode: "line",
      text: "a b c d\nnext",
      steps: [
        ["press", 10.0],
        ["release", 10.1],
      ],
      syllables: [
        [10.0, 10.05],
        [10.05, 10.1],
        [10.1, 10.15],
        [10.15, 10.2],
      ],
      line: [10.0, 10.2],
      position: [1, 0],
      recording: true,
      pushes: 2,
    },
    {
      name: "line mode, a release on a line never pressed does nothing",
      mode: "line",
      text: "a b\nnext",
      steps: [["release", 4]],
      syllables: [
        [null, null],
        [null, null],
      ],
      line: [null, null],
      position: [0, 0],
      recording: true,
      pushes: 0,
    },
    {
      name: "a release on the last line ends the recording there",
      mode: "word",
      text: "first\nlast word",
      at: [1, 0],
      steps: [
        ["press", 7],
        ["press", 7.5],
        ["release", 8],
      ],
      syllables: [
        [7, 7.5],
        [7.5, 8],
      ],
      line: [7, 8],
      position: [1, 0],
      recording: false,
      pushes: 3,
    },
    {
      name: "word mode, closing the line ends the open word at the clock",
      mode: "word",
      text: "a b c\nnext",
      steps: [
        ["press", 1],
        ["press", 2],
        ["finalize", 2.5],
      ],
      syllables: [
        [1, 2],
        [2, 2.5],
        [null, null],
      ],
      line: [1, 2.5],
      position: [0, 1],
      recording: true,
      pushes: 3,
    },
    {
      name: "word mode, closing the line keeps the open word 0.05 s long",
      mode: "word",
      text: "a b\nnext",
      steps: [
        ["press", 1],
        ["finalize", 1.01],
      ],
      syllables: [
        [1, 1.05],
        [null, null],
      ],
      line: [1, 1.05],
      position: [0, 0],
      recording: true,
      pushes: 2,
    },
    {
      name: "closing a line without a start changes nothing",
      mode: "word",
      text: "a b\nnext",
      steps: [["finalize", 4]],
      syllables: [
        [null, null],
        [null, null],
      ],
      line: [null, null],
      position: [0, 0],
      recording: true,
      pushes: 0,
    },
    {
      name: "line mode, closing a pressed line spreads it to the clock",
      mode: "line",
      text: "a b\nnext",
      steps: [
        ["press", 2],
        ["finalize", 3],
      ],
      syllables: [
        [2, 2.5],
        [2.5, 3],
      ],
      line: [2, 3],
      position: [0, 0],
      recording: true,
      pushes: 2,
    },
  ];

  it.each(cases)("$name", ({ mode, text, at, steps, syllables, line, position, recording, pushes }) => {
    begin(text, mode, at);
    const recorded = at?.[0] ?? 0;
    run(steps);
    const s = store.getState();
    expect(syllableTimes(s.lines[recorded])).toEqual(syllables);
    expect(lineTimes(s.lines[recorded])).toEqual(line);
    expect([s.currentLineIndex, s.currentSyllableIndex]).toEqual(position);
    expect(s.isRecording).toBe(recording);
    expect(s.undoStack).toHaveLength(pushes);
  });

  it("does nothing past the last line or without lines", () => {
    begin("a b", "word", [1, 0]);
    run([
      ["press", 1],
      ["release", 2],
    ]);
    begin("", "line");
    run([
      ["press", 1],
      ["release", 2],
    ]);
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("one undo takes back exactly one press", () => {
    begin("a b c", "word");
    run([
      ["press", 1],
      ["press", 2],
      ["press", 3],
    ]);
    store.getState().undo();
    const s = store.getState();
    expect(syllableTimes(s.lines[0])).toEqual([
      [1, 2],
      [2, null],
      [null, null],
    ]);
    expect(s.currentSyllableIndex).toBe(1);
  });
});

describe("moving the recording position", () => {
  it("jumpToSyllable reopens a word and clears what follows; 0 clears the line", () => {
    begin("a b c d\nnext", "word");
    run([
      ["press", 1],
      ["press", 2],
      ["press", 3],
      ["press", 4],
    ]);
    const other = store.getState().lines[1];
    store.getState().jumpToSyllable(0, 2);
    let s = store.getState();
    expect(syllableTimes(s.lines[0])).toEqual([
      [1, 2],
      [2, 3],
      [3, null],
      [null, null],
    ]);
    expect(lineTimes(s.lines[0])).toEqual([1, null]);
    expect([s.currentLineIndex, s.currentSyllableIndex]).toEqual([0, 2]);
    expect(s.lines[1]).toBe(other);

    s.jumpToSyllable(0, 0);
    s = store.getState();
    expect(
      syllableTimes(s.lines[0])
        .flat()
        .every((t) => t === null),
    ).toBe(true);
    expect(lineTimes(s.lines[0])).toEqual([null, null]);
  });

  it.each([
    ["a line below 0", -1, 0],
    ["a line past the end", 2, 0],
    ["a syllable past one beyond the last", 0, 3],
    ["a negative syllable", 0, -1],
  ])("jumpToSyllable ignores %s", (_name, l, k) => {
    begin("a b\nnext", "word");
    store.getState().jumpToSyllable(l, k);
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("clearSyncFromLine clears that line and the later ones, keeping earlier lines", () => {
    begin("a\nb\nc", "line");
    for (const [l, t] of [
      [0, 1],
      [1, 3],
      [2, 5],
    ]) {
      store.setState({ currentLineIndex: l });
      run([
        ["press", t],
        ["release", t + 1],
      ]);
    }
    store.setState({ currentLineIndex: 1, currentSyllableIndex: 1 });
    store.getState().clearSyncFromLine(1);
    const s = store.getState();
    expect(s.lines.map(lineTimes)).toEqual([
      [1, 2],
      [null, null],
      [null, null],
    ]);
    expect([s.currentLineIndex, s.currentSyllableIndex]).toEqual([1, 0]);
  });

  it("setCurrentLineIndex closes the line being recorded before it moves", () => {
    begin("a b\nnext\nlast", "word");
    run([["press", 1]]);
    store.setState({ currentTime: 1.4 });
    store.getState().setCurrentLineIndex(2);
    const s = store.getState();
    expect(syllableTimes(s.lines[0])).toEqual([
      [1, 1.4],
      [null, null],
    ]);
    expect([s.currentLineIndex, s.currentSyllableIndex]).toEqual([2, 0]);

    // Not recording: it only moves.
    store.setState({ isRecording: false });
    store.getState().setCurrentLineIndex(1);
    expect(store.getState().undoStack).toHaveLength(s.undoStack.length);
  });

  it("resetSync clears every time and stops recording in one undo step", () => {
    begin("a b\nnext", "line", [1, 0]);
    run([["press", 2]]);
    store.getState().resetSync();
    const s = store.getState();
    expect(
      s.lines
        .flatMap(syllableTimes)
        .flat()
        .every((t) => t === null),
    ).toBe(true);
    expect([s.currentLineIndex, s.currentSyllableIndex, s.isRecording]).toEqual([0, 0, false]);
    s.undo();
    expect(store.getState().lines[1].startTime).toBe(2);
  });
});
