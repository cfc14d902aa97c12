import { fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { parseLyricsText } from "../../../../page/editor/lyrics/grammar";
import { RecordButton } from "../../../../page/editor/sync/RecordButton";
import { SyncOverlay } from "../../../../page/editor/sync/SyncOverlay";
import { TransportBar } from "../../../../page/editor/sync/TransportBar";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";

const inEnglish = (ui: ReactElement) => render(<LanguageProvider>{ui}</LanguageProvider>);

describe("record button", () => {
  it("opens the mode menu; a pick closes it and starts that mode", () => {
    const onStart = vi.fn();
    inEnglish(
      <RecordButton
        isRecording={false}
        disabled={false}
        syncMode="word"
        onStart={onStart}
        onStop={vi.fn()}
      />,
    );
    const button = screen.getByTitle("Start lyric sync");
    expect(button.getAttribute("data-tour-target")).toBe("sync-start");
    fireEvent.click(button);
    expect(screen.getByText("Choose sync mode")).toBeTruthy();
    expect(screen.getByRole("menuitemradio", { name: /Word by word/ }).getAttribute("aria-checked")).toBe(
      "true",
    );
    expect(screen.getByText("Hold Space through each row")).toBeTruthy();
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Row by row/ }));
    expect(onStart).toHaveBeenCalledWith("line");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("closes the menu on Escape and on a press outside", () => {
    inEnglish(
      <RecordButton
        isRecording={false}
        disabled={false}
        syncMode="line"
        onStart={vi.fn()}
        onStop={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByTitle("Start lyric sync"));
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(screen.getByTitle("Start lyric sync"));
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("stops a recording without a menu, and is disabled without media", () => {
    const onStop = vi.fn();
    const { rerender } = inEnglish(
      <RecordButton isRecording disabled={false} syncMode="word" onStart={vi.fn()} onStop={onStop} />,
    );
    fireEvent.click(screen.getByTitle("Stop lyric sync"));
    expect(onStop).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("menu")).toBeNull();
    rerender(
      <LanguageProvider>
        <RecordButton isRecording={false} disabled syncMode="word" onStart={vi.fn()} onStop={onStop} />
      </LanguageProvider>,
    );
    expect((screen.getByTitle("Start lyric sync") as HTMLButtonElement).disabled).toBe(true);
  });

  it("in the transport bar, a pick stores the mode before it toggles the recording", () => {
    const calls: string[] = [];
    const bar = (mediaUrl: string | null, isPlaying: boolean) => (
      <LanguageProvider>
        <TransportBar
          isPlaying={isPlaying}
          isRecording={false}
          mediaUrl={mediaUrl}
          canPlay={isPlaying}
          syncMode="word"
          onTogglePlay={() => calls.push("play")}
          onToggleRecord={() => calls.push("record")}
          onSyncModeChange={(mode) => calls.push(mode)}
        />
      </LanguageProvider>
    );
    const { rerender } = render(bar("blob:song", false));
    expect((screen.getByTitle("Play") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTitle("Start lyric sync"));
    fireEvent.click(screen.getByRole("menuitemradio", { name: /Word by word/ }));
    expect(calls).toEqual(["word", "record"]);

    // Without a master media only the free clock plays: recording is off.
    rerender(bar(null, true));
    expect((screen.getByTitle("Pause") as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByTitle("Start lyric sync") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("sync overlay", () => {
  const [line, next] = parseLyricsText("one two three\nthe next row");
  const stampedFirst = {
    ...line,
    startTime: 1,
    syllables: line.syllables.map((s, k) => (k === 0 ? { ...s, startTime: 1 } : s)),
  };
  const stampedWords = () =>
    screen.getAllByText(/^(one|two|three)$/).map((el) => [el.textContent, el.getAttribute("data-stamped")]);

  it("word mode brightens the stamped words and shows the next row and the keys", () => {
    inEnglish(
      <SyncOverlay
        isRecording
        isSyncComplete={false}
        currentLine={stampedFirst}
        nextLineText={next.text}
        syncMode="word"
      />,
    );
    expect(stampedWords()).toEqual([
      ["one", "true"],
      ["two", "false"],
      ["three", "false"],
    ]);
    expect(screen.getByText("Upcoming:")).toBeTruthy();
    expect(screen.getByText("the next row")).toBeTruthy();
    expect(screen.getByText("Hold to sing word")).toBeTruthy();
    expect(screen.getByText("Exit sync")).toBeTruthy();
  });

  it("line mode brightens the whole row once it has a start", () => {
    inEnglish(
      <SyncOverlay
        isRecording
        isSyncComplete={false}
        currentLine={stampedFirst}
        nextLineText={null}
        syncMode="line"
      />,
    );
    expect(stampedWords().map(([, stamped]) => stamped)).toEqual(["true", "true", "true"]);
    expect(screen.queryByText("Upcoming:")).toBeNull();
    expect(screen.getByText("Hold through the row")).toBeTruthy();
  });

  it("shows the completion, and nothing at all when not recording", () => {
    const { rerender } = inEnglish(
      <SyncOverlay isRecording isSyncComplete currentLine={null} nextLineText={null} syncMode="word" />,
    );
    expect(screen.getByText("🎉 Synchronization Complete!")).toBeTruthy();
    rerender(
      <LanguageProvider>
        <SyncOverlay
          isRecording={false}
          isSyncComplete
          currentLine={null}
          nextLineText={null}
          syncMode="word"
        />
      </LanguageProvider>,
    );
    expect(screen.queryByTestId("sync-overlay")).toBeNull();
  });
});
