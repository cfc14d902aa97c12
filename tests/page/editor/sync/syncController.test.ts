import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { parseLyricsText } from "../../../../page/editor/lyrics/grammar";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import type { SyncMode } from "../../../../page/editor/sync/syncSlice";
import { useLineFollow } from "../../../../page/editor/sync/useLineFollow";
import { useSyncController } from "../../../../page/editor/sync/useSyncController";
import { emitSignal, onSignal } from "../../../../page/frame/bridge";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { useToastStore } from "../../../../page/frame/widgets/toast";
import { asMedia, fakeMediaElement } from "../../media/fakeMediaElement";

const store = useProjectStore;

function key(type: "keydown" | "keyup", code: string, repeat = false): KeyboardEvent {
  const event = new KeyboardEvent(type, { code, repeat, bubbles: true, cancelable: true });
  act(() => void window.dispatchEvent(event));
  return event;
}

const times = (line: LyricsLine) => line.syllables.map((s) => [s.startTime, s.endTime]);

function mount(opts: {
  text: string;
  mode?: SyncMode;
  recording?: boolean;
  media?: boolean;
  duration?: number;
}) {
  store.setState(store.getInitialState(), true);
  store.setState({
    lines: parseLyricsText(opts.text),
    syncMode: opts.mode ?? "word",
    isRecording: opts.recording ?? true,
    mediaUrl: opts.media === false ? null : "blob:song",
  });
  const element = fakeMediaElement();
  const ref = { current: asMedia(element) };
  const hook = renderHook(() => useSyncController(ref, opts.duration ?? 60));
  return { element, hook };
}

// Presses and releases Space with the clock at each time.
function tap(...clock: number[]) {
  for (const t of clock) {
    act(() => store.getState().setCurrentTime(t));
    key("keydown", "Space");
    key("keyup", "Space");
  }
}

beforeEach(() => useToastStore.setState({ toasts: [] }));

describe("keys while recording", () => {
  it("a Space press while paused starts playback and stamps the paused position", () => {
    const { element } = mount({ text: "one two" });
    act(() => store.getState().setCurrentTime(4.2));
    const press = key("keydown", "Space");
    expect(press.defaultPrevented).toBe(true);
    expect(element.play).toHaveBeenCalledTimes(1);
    expect(store.getState().isPlaying).toBe(true);
    expect(times(store.getState().lines[0])[0]).toEqual([4.2, null]);
  });

  it("ignores a release without its press and an auto-repeated press", () => {
    mount({ text: "solo\nnext" });
    act(() => store.getState().setCurrentTime(2));
    expect(key("keyup", "Space").defaultPrevented).toBe(true);
    key("keydown", "Space");
    const repeat = key("keydown", "Space", true);
    expect(repeat.defaultPrevented).toBe(true);
    expect(store.getState().undoStack).toHaveLength(1);
    key("keyup", "Space");
    // The release used its press; a second release finds no press.
    key("keyup", "Space");
    expect(store.getState().undoStack).toHaveLength(2);
    expect(store.getState().currentLineIndex).toBe(1);
  });

  it("listens only while recording", () => {
    mount({ text: "one two", recording: false });
    const press = key("keydown", "Space");
    expect(press.defaultPrevented).toBe(false);
    expect(store.getState().undoStack).toHaveLength(0);
  });

  it("Enter toggles playback; with a timeline of length 0 it does nothing", () => {
    const { element, hook } = mount({ text: "one two" });
    key("keydown", "Enter");
    expect([element.paused, store.getState().isPlaying]).toEqual([false, true]);
    key("keydown", "Enter");
    expect([element.paused, store.getState().isPlaying]).toEqual([true, false]);
    hook.unmount();

    mount({ text: "one two", duration: 0 });
    key("keydown", "Enter");
    expect(store.getState().isPlaying).toBe(false);
  });

  it("Escape closes the open word at the clock, stops the recording and pauses", () => {
    const { element } = mount({ text: "one two three" });
    tap(1, 2);
    act(() => store.getState().setCurrentTime(2.01));
    key("keydown", "Escape");
    const s = store.getState();
    expect(times(s.lines[0])).toEqual([
      [1, 2],
      [2, 2.05],
      [null, null],
    ]);
    expect([s.lines[0].startTime, s.lines[0].endTime]).toEqual([1, 2.05]);
    expect([s.isRecording, s.isPlaying, element.paused]).toEqual([false, false, true]);
  });

  it("Escape on a line without a start stops and changes no time", () => {
    mount({ text: "one two" });
    const before = store.getState().lines;
    key("keydown", "Escape");
    expect(store.getState().isRecording).toBe(false);
    expect(store.getState().lines).toBe(before);
  });
});

describe("Backspace goes back one word", () => {
  // Holds Space through a row from t to t + 1 (line mode).
  const hold = (t: number) => {
    act(() => store.getState().setCurrentTime(t));
    key("keydown", "Space");
    act(() => store.getState().setCurrentTime(t + 1));
    key("keyup", "Space");
  };
  const press = (t: number) => {
    act(() => store.getState().setCurrentTime(t));
    key("keydown", "Space");
  };

  const cases: {
    name: string;
    mode: SyncMode;
    text: string;
    setup: () => void;
    position: [number, number];
    line0: (number | null)[][];
    line1?: (number | null)[][];
    pushed: boolean;
  }[] = [
    {
      name: "word mode inside a line: the previous word reopens, the later ones lose their times",
      mode: "word",
      text: "a b c d e",
      setup: () => tap(1, 2, 3, 4),
      position: [0, 2],
      line0: [
        [1, 2],
        [2, 3],
        [3, null],
        [null, null],
        [null, null],
      ],
      pushed: true,
    },
    {
      name: "word mode at a line's first word: the previous line's last word reopens, the current line keeps its stamp",
      mode: "word",
      text: "x y\na b",
      setup: () => tap(1, 2, 3),
      position: [0, 1],
      line0: [
        [1, 2],
        [2, null],
      ],
      line1: [
        [3, null],
        [null, null],
      ],
      pushed: true,
    },
    {
      name: "word mode after a one-word line: that line is cleared",
      mode: "word",
      text: "solo\na b",
      setup: () => tap(1),
      position: [0, 0],
      line0: [[null, null]],
      pushed: true,
    },
    {
      name: "word mode at the very first word: nothing",
      mode: "word",
      text: "a b",
      setup: () => {},
      position: [0, 0],
      line0: [
        [null, null],
        [null, null],
      ],
      pushed: false,
    },
    {
      name: "line mode on a pressed line: the line is cleared and stays current",
      mode: "line",
      text: "x y\na b",
      setup: () => {
        hold(1);
        press(5);
      },
      position: [1, 0],
      line0: [
        [1, 1.5],
        [1.5, 2],
      ],
      line1: [
        [null, null],
        [null, null],
      ],
      pushed: true,
    },
    {
      name: "line mode on a line not yet pressed: the previous line is cleared and becomes current",
      mode: "line",
      text: "x y\na b",
      setup: () => hold(1),
      position: [0, 0],
      line0: [
        [null, null],
        [null, null],
      ],
      pushed: true,
    },
  ];

  it.each(cases)("$name", ({ mode, text, setup, position, line0, line1, pushed }) => {
    mount({ text, mode });
    setup();
    const pushes = store.getState().undoStack.length;
    key("keydown", "Backspace");
    const s = store.getState();
    expect([s.currentLineIndex, s.currentSyllableIndex]).toEqual(position);
    expect(times(s.lines[0])).toEqual(line0);
    if (line1) expect(times(s.lines[1])).toEqual(line1);
    expect(s.undoStack.length - pushes).toBe(pushed ? 1 : 0);
    expect(s.isRecording).toBe(true);
  });
});

describe("the record toggle", () => {
  it("starting on a synced line clears it and the later lines, keeps earlier ones, and plays", () => {
    const { element, hook } = mount({ text: "a\nb\nc", mode: "line", recording: false });
    const synced = store.getState().lines.map((line, i) => ({ ...line, startTime: i, endTime: i + 0.5 }));
    act(() => store.setState({ lines: synced, currentLineIndex: 1 }));
    act(() => hook.result.current.handleToggleRecord());
    const s = store.getState();
    expect(s.lines.map((l) => [l.startTime, l.endTime])).toEqual([
      [0, 0.5],
      [null, null],
      [null, null],
    ]);
    expect([s.isRecording, s.isPlaying, element.paused]).toEqual([true, true, false]);
  });

  it("lets the lyrics panel commit its text inside the confirm signal before it reads the lines", () => {
    const { hook } = mount({ text: "", recording: false });
    const off = onSignal("mirolune:confirm-lyrics", () =>
      store.getState().setLyricsInput("fresh words\nsecond"),
    );
    act(() => hook.result.current.handleToggleRecord());
    off();
    expect(store.getState().isRecording).toBe(true);
    expect(hook.result.current.currentLine?.text).toBe("fresh words");
    expect(hook.result.current.nextLineText).toBe("second");
  });

  it("with the position past the lines, asks to select a line and does not start", () => {
    const { hook, element } = mount({ text: "a\nb", recording: false });
    act(() => store.setState({ currentLineIndex: 2 }));
    act(() => hook.result.current.handleToggleRecord());
    expect(store.getState().isRecording).toBe(false);
    expect(element.play).not.toHaveBeenCalled();
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.messageKey])).toEqual([
      ["info", "preview.selectLineFirst"],
    ]);
  });

  it("needs a master media", () => {
    const { hook } = mount({ text: "a", recording: false, media: false });
    act(() => hook.result.current.handleToggleRecord());
    expect(store.getState().isRecording).toBe(false);
  });

  it("while recording, stops it", () => {
    const { hook } = mount({ text: "a" });
    act(() => hook.result.current.handleToggleRecord());
    expect(store.getState().isRecording).toBe(false);
  });
});

describe("playback without a recording", () => {
  it("without media, play at the end of the timeline starts from 0", () => {
    const { hook } = mount({ text: "a", recording: false, media: false, duration: 12 });
    act(() => store.getState().setCurrentTime(12));
    act(() => hook.result.current.handleTogglePlay());
    expect([store.getState().currentTime, store.getState().isPlaying]).toEqual([0, true]);
  });

  it("the pause signal pauses the element and clears playing", () => {
    const { hook, element } = mount({ text: "a", recording: false });
    act(() => hook.result.current.handleTogglePlay());
    act(() => emitSignal("mirolune:pause-playback"));
    expect([element.paused, store.getState().isPlaying]).toEqual([true, false]);
  });

  it("a rate change reaches the store and the element", () => {
    const { hook, element } = mount({ text: "a", recording: false });
    act(() => hook.result.current.handleRateChange(0.5));
    expect([store.getState().playbackRate, element.playbackRate]).toEqual([0.5, 0.5]);
  });

  it.each([
    ["past the last line", "a\nb", 2, 0, true],
    ["on the last line after its last word", "a\nb c", 1, 2, true],
    ["on the last line before its last word", "a\nb c", 1, 1, false],
    ["on an earlier line", "a\nb", 0, 1, false],
    ["without lines", "", 0, 0, true],
  ])("isSyncComplete %s", (_name, text, l, k, complete) => {
    const { hook } = mount({ text });
    act(() => store.setState({ currentLineIndex: l, currentSyllableIndex: k }));
    expect(hook.result.current.isSyncComplete).toBe(complete);
  });
});

describe("line follow", () => {
  // Lines 0 (0-2 s) and 1 (3-5 s) are synced, line 2 is not; the position starts on line 2.
  it.each([
    ["into the line holding the time", 4, true, false, 1],
    ["onto a line's start and end, both inclusive", 3, true, false, 1],
    ["onto a line's end", 2, true, false, 0],
    ["nowhere in a gap", 2.5, true, false, 2],
    ["not while paused", 4, false, false, 2],
    ["not while recording", 4, true, true, 2],
  ])("moves %s", (_name, time, playing, recording, expected) => {
    store.setState(store.getInitialState(), true);
    const lines = parseLyricsText("a\nb\nc").map((line, i) =>
      i < 2 ? { ...line, startTime: i * 3, endTime: i * 3 + 2 } : line,
    );
    store.setState({ lines, currentLineIndex: 2, isPlaying: playing, isRecording: recording });
    renderHook(() => useLineFollow());
    act(() => store.getState().setCurrentTime(time));
    expect(store.getState().currentLineIndex).toBe(expected);
  });
});
