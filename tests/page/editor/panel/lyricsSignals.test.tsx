// The lyrics panel's page signals: the record toggle's confirm commits before the sending call returns,
// a loaded project takes the store's text and state, and lyrics sent from elsewhere are imported.
import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { useLyricsInputState } from "../../../../page/editor/lyrics/panel/useLyricsInputState";
import { emitSignal } from "../../../../page/frame/bridge";
import { useProjectStore } from "../../../../page/frame/store/projectStore";

const store = useProjectStore;

function renderPanel() {
  return renderHook(() => {
    const s = useProjectStore();
    return useLyricsInputState(s.lyricsInput, s.setLyricsInput, s.importLyrics, s.resetSync);
  });
}

beforeEach(() => {
  store.setState(store.getInitialState(), true);
});

describe("signals heard by the lyrics panel", () => {
  it("confirm-lyrics commits the typed text before the signal call returns, and only once", () => {
    const { result } = renderPanel();
    act(() => result.current.handleManualText("one two\nthree"));
    expect(store.getState().lines).toHaveLength(0);
    let linesAfterSignal = -1;
    act(() => {
      emitSignal("mirolune:confirm-lyrics");
      linesAfterSignal = store.getState().lines.length;
    });
    expect(linesAfterSignal).toBe(2);
    expect([result.current.isConfirmed, result.current.isLocked]).toEqual([true, true]);
    // Confirmed already: a second request changes nothing (the lines keep their ids).
    const lines = store.getState().lines;
    act(() => emitSignal("mirolune:confirm-lyrics"));
    expect(store.getState().lines).toBe(lines);
  });

  it("project-loaded takes the store's text, confirmed only when lines exist", () => {
    const { result } = renderPanel();
    act(() => result.current.handleManualText("typed but not kept"));
    act(() => {
      store.getState().setLyricsInput("loaded line");
      emitSignal("mirolune:project-loaded");
    });
    expect([result.current.localText, result.current.isConfirmed]).toEqual(["loaded line", true]);
    act(() => {
      store.getState().setLyricsInput("");
      emitSignal("mirolune:project-loaded");
    });
    expect([result.current.localText, result.current.isConfirmed, result.current.isLocked]).toEqual([
      "",
      false,
      false,
    ]);
  });

  it("lyrics-text imports a plain text into editing, and ignores an empty one", () => {
    const { result } = renderPanel();
    act(() => emitSignal("mirolune:lyrics-text", { text: "" }));
    expect(store.getState().lyricsInput).toBe("");
    act(() => emitSignal("mirolune:lyrics-text", { text: "from subtitles" }));
    expect(store.getState().lyricsInput).toBe("from subtitles");
    expect([result.current.localText, result.current.isConfirmed]).toEqual(["from subtitles", false]);
  });
});
