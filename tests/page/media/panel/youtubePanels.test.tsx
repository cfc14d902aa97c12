// The YouTube import panel and subtitle picker under jsdom with a fake host.
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { onSignal } from "../../../../page/frame/bridge";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useToastStore } from "../../../../page/frame/widgets/toast";
import { YTDLP_UPDATE_KEY } from "../../../../page/media/panel/importRules";
import { YoutubeImportPanel } from "../../../../page/media/panel/YoutubeImportPanel";
import { YoutubeSubtitlePicker } from "../../../../page/media/panel/YoutubeSubtitlePicker";
import { preparePlaybackAddress } from "../../../../page/media/playbackAddress";
import {
  type FakeYoutubeHost,
  installFakeYoutubeHost,
  removeFakeYoutubeHost,
} from "../youtube/fakeYoutubeHost";

let host: FakeYoutubeHost;
const toasts = () => useToastStore.getState().toasts.map((t) => [t.type, t.messageKey, t.detail ?? ""]);
const wrap = (node: ReactNode) => render(<LanguageProvider>{node}</LanguageProvider>);
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const byData = (attr: string, value: string) =>
  document.querySelector(`[data-${attr}="${value}"]`) as HTMLElement;

beforeEach(() => {
  host = installFakeYoutubeHost();
  useToastStore.setState({ toasts: [] });
});
afterEach(removeFakeYoutubeHost);

describe("daily downloader update", () => {
  const DAY = 86_400_000;
  it.each([
    [
      "never tried: updates and says so",
      null,
      { updated: true, version: "2025.03.01" },
      true,
      [["info", "mediaSelector.ytdlpAutoUpdated", "2025.03.01"]],
    ],
    [
      "tried an hour ago: nothing",
      String(Date.now() - 3_600_000),
      { updated: true, version: "x" },
      false,
      [],
    ],
    [
      "tried a day ago, nothing new: silent",
      String(Date.now() - DAY - 1),
      { updated: false, version: "x" },
      true,
      [],
    ],
    ["unreadable time, a failing update: silent", "soon", "offline", true, []],
  ])("%s", async (_case, stored, answer, asked, shown) => {
    if (stored !== null) localStorage.setItem(YTDLP_UPDATE_KEY, stored);
    host.answer = (name) => {
      if (name !== "youtube_self_update") return null;
      if (typeof answer === "string") throw answer;
      return answer;
    };
    const before = Date.now();
    wrap(<YoutubeImportPanel url="" onUrlChange={() => {}} onImported={() => {}} />);
    await flush();
    expect(host.commands()).toEqual(asked ? ["youtube_self_update"] : []);
    expect(toasts()).toEqual(shown);
    const storedNow = Number(localStorage.getItem(YTDLP_UPDATE_KEY));
    if (asked) expect(storedNow).toBeGreaterThanOrEqual(before);
  });
});

describe("import panel", () => {
  beforeEach(() => localStorage.setItem(YTDLP_UPDATE_KEY, String(Date.now())));

  it.each([
    ["https://www.youtube.com/", true],
    ["https://www.youtube.com/watch?v=a b", true],
    ["  https://youtu.be/abc  ", false],
  ])("the import button for %j is disabled: %s", (url, disabled) => {
    wrap(<YoutubeImportPanel url={url} onUrlChange={() => {}} onImported={() => {}} />);
    expect((byData("youtube", "import") as HTMLButtonElement).disabled).toBe(disabled);
  });

  function startImport(url = "  https://youtu.be/abc  ") {
    const imported: File[] = [];
    const changes: string[] = [];
    wrap(
      <YoutubeImportPanel
        url={url}
        onUrlChange={(u) => changes.push(u)}
        onImported={(f) => void imported.push(f)}
      />,
    );
    fireEvent.click(byData("youtube", "import"));
    return { imported, changes };
  }

  it("sends the trimmed address, shows capped progress, and on success passes the file on and clears the field", async () => {
    host.answer = (name, args) =>
      name === "youtube_read_chunk"
        ? args.offset === 0
          ? new Uint8Array(3).buffer
          : new ArrayBuffer(0)
        : null;
    const { imported, changes } = startImport();
    await flush();
    expect(host.calls.find(([n]) => n === "youtube_import_start")?.[1]).toEqual({
      url: "https://youtu.be/abc",
      audioOnly: false,
    });
    act(() => host.emit("youtube://progress", 99));
    expect(byData("youtube", "percent").textContent).toBe("95%");
    expect(byData("youtube", "note").textContent).toBe("Finishing up…");
    await act(async () => host.emit("youtube://done", { path: "/t/a.mp4", title: "Clip", size: 3 }));
    await flush();
    expect(imported.map((f) => f.name)).toEqual(["Clip.mp4"]);
    expect(changes).toEqual([""]);
    expect(toasts()).toEqual([["success", "mediaSelector.ytSuccess", "Clip.mp4"]]);
    expect(byData("youtube", "import")).not.toBeNull();
  });

  it("a cancel shows no toast and asks for no update", async () => {
    const { imported } = startImport();
    await flush();
    fireEvent.click(byData("youtube", "cancel"));
    expect(host.commands()).toContain("youtube_import_cancel");
    await act(async () => host.emit("youtube://cancelled"));
    await flush();
    expect(host.commands()).not.toContain("youtube_self_update");
    expect([toasts(), imported]).toEqual([[], []]);
  });

  // The host's cancel flag does not cover these two windows; the panel's own does.
  it("a cancel during the update after a failure starts no repeat and ends silently", async () => {
    let answerUpdate!: (answer: unknown) => void;
    host.answer = (name) =>
      name === "youtube_self_update" ? new Promise((resolve) => (answerUpdate = resolve)) : null;
    const { imported } = startImport();
    await flush();
    await act(async () => host.emit("youtube://error", "HTTP Error 403"));
    await flush();
    expect(byData("youtube", "note").textContent).toBe("Updating yt-dlp and retrying…");
    fireEvent.click(byData("youtube", "cancel"));
    await act(async () => answerUpdate({ updated: true, version: "new" }));
    await flush();
    expect(host.commands()).toEqual(["youtube_import_start", "youtube_self_update", "youtube_import_cancel"]);
    expect([toasts(), imported]).toEqual([[], []]);
    expect(byData("youtube", "import")).not.toBeNull();
  });

  it("a cancel while the finished download is read in adds nothing and reads no further", async () => {
    const pieces: ((bytes: ArrayBuffer) => void)[] = [];
    host.answer = (name) =>
      name === "youtube_read_chunk" ? new Promise((resolve) => pieces.push(resolve)) : null;
    const { imported, changes } = startImport();
    await flush();
    await act(async () => host.emit("youtube://done", { path: "/t/a.mp4", title: "Clip", size: 20e6 }));
    await flush();
    expect(pieces).toHaveLength(1);
    fireEvent.click(byData("youtube", "cancel"));
    await act(async () => pieces[0](new ArrayBuffer(8)));
    await flush();
    expect(pieces).toHaveLength(1);
    expect([toasts(), imported, changes]).toEqual([[], [], []]);
    expect(byData("youtube", "import")).not.toBeNull();
  });

  // The shell copies the download and the page reads the copy in; the track added takes that copy.
  describe("the shell's copy of the download", () => {
    const COPY = "http://127.0.0.1:4000/token/copy-1";
    afterEach(() => vi.unstubAllGlobals());

    it.each([
      [
        "a track that takes it keeps it",
        async (file: File) => void (await preparePlaybackAddress(file, "blob:t")),
        [],
      ],
      [
        "a track that cannot be added lets the shell delete it",
        async () => {
          throw new Error("no room for the track");
        },
        [{ url: COPY }],
      ],
    ])("%s", async (_case, addTrack, released) => {
      host.answer = (name) => (name === "plugin:media|adopt" ? COPY : null);
      vi.stubGlobal(
        "fetch",
        vi.fn(async () => new Response(new Uint8Array(3))),
      );
      vi.spyOn(console, "error").mockImplementation(() => {});
      wrap(<YoutubeImportPanel url="https://youtu.be/abc" onUrlChange={() => {}} onImported={addTrack} />);
      fireEvent.click(byData("youtube", "import"));
      await flush();
      await act(async () =>
        host.emit("youtube://done", {
          path: "/t/a.mp4",
          title: "Clip",
          size: 3,
          modified: 1_700_000_000_000,
        }),
      );
      await flush();
      expect(byData("youtube", "import")).not.toBeNull();
      expect(host.calls.filter(([name]) => name === "plugin:media|release").map(([, args]) => args)).toEqual(
        released,
      );
    });
  });

  it("a failure after one update shows the host's text once", async () => {
    host.answer = (name) => (name === "youtube_self_update" ? { updated: true, version: "new" } : null);
    startImport();
    await flush();
    await act(async () => host.emit("youtube://error", "HTTP Error 403"));
    await flush();
    expect(host.commands()).toEqual(["youtube_import_start", "youtube_self_update", "youtube_import_start"]);
    await act(async () => host.emit("youtube://error", "HTTP Error 403 again"));
    await flush();
    expect(host.commands()).toEqual(["youtube_import_start", "youtube_self_update", "youtube_import_start"]);
    expect(toasts()).toEqual([["error", "mediaSelector.ytError", "HTTP Error 403 again"]]);
  });

  it("a refused start shows the error with an empty detail", async () => {
    host.answer = (name) => {
      if (name === "youtube_import_start") throw "an import is already running";
      return name === "youtube_self_update" ? { updated: false, version: "v" } : null;
    };
    startImport();
    await flush();
    await flush();
    expect(toasts()).toEqual([["error", "mediaSelector.ytError", ""]]);
  });
});

describe("subtitle picker", () => {
  const listing = `${JSON.stringify({ en: [{ name: "English" }] })}|||${JSON.stringify({ ja: [{ name: "Japanese", url: "u?lang=ja" }] })}`;
  const plainVtt =
    "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nfirst row\n\n00:00:02.000 --> 00:00:03.000\nsecond row\n";
  const bilingualVtt =
    "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n夜空\nyozora\n\n00:00:02.000 --> 00:00:03.000\n星\nhoshi\n";

  function delivered() {
    const texts: string[] = [];
    const stop = onSignal("mirolune:lyrics-text", (d) => texts.push((d as { text: string }).text));
    return { texts, stop };
  }

  it("lists after an import, fetches the chosen track of the listed address and delivers its text", async () => {
    host.answer = (name, args) => {
      if (name === "youtube_list_subtitles") return listing;
      if (name === "youtube_fetch_subtitle") return args.lang === "ja" ? plainVtt : "WEBVTT\n";
      return null;
    };
    const view = wrap(<YoutubeSubtitlePicker inputUrl="" autoUrl=" https://youtu.be/imported " />);
    await flush();
    const select = byData("subtitles", "tracks") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["English (manual)", "Japanese (auto)"]);
    fireEvent.change(select, { target: { value: "1" } });
    // the field now holds another address: the listed one is still fetched
    view.rerender(
      <LanguageProvider>
        <YoutubeSubtitlePicker inputUrl="https://youtu.be/other" autoUrl=" https://youtu.be/imported " />
      </LanguageProvider>,
    );
    const signal = delivered();
    fireEvent.click(byData("subtitles", "import"));
    await flush();
    signal.stop();
    expect(host.calls.find(([n]) => n === "youtube_fetch_subtitle")?.[1]).toEqual({
      url: "https://youtu.be/imported",
      lang: "ja",
      auto: true,
    });
    expect(signal.texts).toEqual(["first row\nsecond row"]);
    expect(toasts()).toEqual([["success", "mediaSelector.ytSubsSuccess", ""]]);
    expect(byData("subtitles", "tracks")).toBeNull();
    expect(byData("subtitles", "list")).not.toBeNull();
  });

  it("a bilingual track asks which side to sync", async () => {
    host.answer = (name) => (name === "youtube_list_subtitles" ? listing : bilingualVtt);
    wrap(<YoutubeSubtitlePicker inputUrl="" autoUrl="https://youtu.be/v" />);
    await flush();
    const signal = delivered();
    fireEvent.click(byData("subtitles", "import"));
    await flush();
    expect(signal.texts).toEqual([]);
    fireEvent.click(screen.getByText("Sync the romaji / latin language"));
    signal.stop();
    expect(signal.texts).toEqual(["yozora | 夜空\nhoshi | 星"]);
  });

  it("a track without cue text says there are no subtitles and keeps the list", async () => {
    host.answer = (name) =>
      name === "youtube_list_subtitles" ? listing : "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n\n";
    wrap(<YoutubeSubtitlePicker inputUrl="" autoUrl="https://youtu.be/v" />);
    await flush();
    const signal = delivered();
    fireEvent.click(byData("subtitles", "import"));
    await flush();
    signal.stop();
    expect([signal.texts, toasts()]).toEqual([[], [["info", "mediaSelector.ytSubsNone", ""]]]);
    expect(byData("subtitles", "tracks")).not.toBeNull();
  });

  it.each([
    ["an empty listing says so", () => "{}|||{}", [["info", "mediaSelector.ytSubsNone", ""]]],
    [
      "a failed listing shows the error",
      () => {
        throw new Error("yt-dlp failed");
      },
      [["error", "mediaSelector.ytSubsError", "yt-dlp failed"]],
    ],
  ])("manual listing: %s", async (_case, answer, shown) => {
    host.answer = (name) => (name === "youtube_list_subtitles" ? answer() : null);
    wrap(<YoutubeSubtitlePicker inputUrl=" https://youtu.be/typed " autoUrl="" />);
    fireEvent.click(byData("subtitles", "list"));
    await flush();
    expect(host.calls).toEqual([["youtube_list_subtitles", { url: "https://youtu.be/typed" }]]);
    expect(toasts()).toEqual(shown);
  });

  it("a listing after an import fails silently; without a usable address there is no listing button", async () => {
    host.answer = () => {
      throw "offline";
    };
    wrap(<YoutubeSubtitlePicker inputUrl="https://www.youtube.com/" autoUrl="https://youtu.be/v" />);
    await flush();
    expect(toasts()).toEqual([]);
    expect(byData("subtitles", "list")).toBeNull();
  });

  it("a listing that arrives after the imported address changed again is dropped", async () => {
    const answers: ((text: string) => void)[] = [];
    host.answer = (name) =>
      name === "youtube_list_subtitles" ? new Promise((resolve) => answers.push(resolve)) : null;
    const view = wrap(<YoutubeSubtitlePicker inputUrl="" autoUrl="https://youtu.be/first" />);
    await flush();
    view.rerender(
      <LanguageProvider>
        <YoutubeSubtitlePicker inputUrl="" autoUrl="https://youtu.be/second" />
      </LanguageProvider>,
    );
    await flush();
    await act(async () => answers[1](JSON.stringify({ ko: [{ name: "Korean" }] })));
    await act(async () => answers[0](JSON.stringify({ en: [{ name: "English" }] })));
    await flush();
    const select = byData("subtitles", "tracks") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["Korean (manual)"]);
  });
});
