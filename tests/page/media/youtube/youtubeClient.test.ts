import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { preparePlaybackAddress } from "../../../../page/media/playbackAddress";
import {
  getYtdlpVersion,
  IMPORT_PIECE_BYTES,
  importFromYoutube,
  isYoutubeUrl,
  listYoutubeSubtitles,
  parseJsonObject,
  readImportedFile,
  sanitizeImportName,
  selfUpdateYtdlp,
  YoutubeCancelledError,
} from "../../../../page/media/youtube/youtubeClient";
import { type FakeYoutubeHost, installFakeYoutubeHost, removeFakeYoutubeHost } from "./fakeYoutubeHost";

let host: FakeYoutubeHost;
beforeEach(() => {
  host = installFakeYoutubeHost();
});
afterEach(removeFakeYoutubeHost);

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// jsdom's File has no arrayBuffer().
function bytesOf(file: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

describe("address and name rules", () => {
  it.each([
    ["https://www.youtube.com/watch?v=abc", true],
    ["https://youtube.com/watch?v=abc", true],
    ["https://m.youtube.com/watch?v=abc", true],
    ["https://music.youtube.com/watch?v=abc", true],
    ["https://youtu.be/abc", true],
    ["https://www.youtube.com/", false],
    ["https://www.youtube.com", false],
    ["http://www.youtube.com/watch?v=abc", false],
    ["https://gaming.youtube.com/watch?v=abc", false],
    ["https://www.youtube.com.evil.test/watch", false],
    ["https://www.youtube.com/watch?v=a b", false],
    [" https://youtu.be/abc ", false],
    ["https://youtu.be/abc\n", false],
  ])("isYoutubeUrl(%j) is %s", (text, expected) => {
    expect(isYoutubeUrl(text)).toBe(expected);
  });

  it.each([
    ['a\\b/c:d*e?f"g<h>i|j', "a_b_c_d_e_f_g_h_i_j"],
    ['\\/:*?"<>|', "_________"],
    ["  Song title  ", "Song title"],
    ["", "youtube-import"],
    ["   ", "youtube-import"],
  ])("sanitizeImportName(%j) is %j", (title, expected) => {
    expect(sanitizeImportName(title)).toBe(expected);
  });

  it.each([
    ['{"a":1}', { a: 1 }],
    ["[1,2]", [1, 2]],
    ["null", {}],
    ["42", {}],
    ['"text"', {}],
    ["{not json", {}],
    ["", {}],
  ])("parseJsonObject(%j)", (text, expected) => {
    expect(parseJsonObject(text)).toEqual(expected);
  });
});

describe("subtitle listing", () => {
  const own = [{ name: "English", url: "https://x/api?lang=en" }];
  const translated = [{ name: "German", url: "https://x/api?lang=en&tlang=de" }];
  it.each([
    [
      "uploaded first, automatic in the video's own language after, a language in both listed once as uploaded",
      `${JSON.stringify({ ja: [{ name: "Japanese" }], en: [{ name: "English (CC)" }] })} ||| ${JSON.stringify({ en: own, fr: [{ name: "French", url: "https://x?lang=fr" }] })}`,
      [
        { lang: "ja", name: "Japanese", auto: false },
        { lang: "en", name: "English (CC)", auto: false },
        { lang: "fr", name: "French", auto: true },
      ],
    ],
    [
      "an automatic track that exists only as translations is dropped",
      `{}|||${JSON.stringify({ de: translated, en: [...translated, ...own] })}`,
      [{ lang: "en", name: "German", auto: true }],
    ],
    [
      "without the separator the text is the uploaded table; a track without a name shows its code",
      JSON.stringify({ ko: [], es: [{ url: "u" }] }),
      [
        { lang: "ko", name: "ko", auto: false },
        { lang: "es", name: "es", auto: false },
      ],
    ],
    ["broken tables give nothing", "oops|||[", []],
  ])("%s", async (_case, listing, expected) => {
    host.answer = (name) => (name === "youtube_list_subtitles" ? listing : null);
    expect(await listYoutubeSubtitles("https://youtu.be/v")).toEqual(expected);
    expect(host.calls).toEqual([["youtube_list_subtitles", { url: "https://youtu.be/v" }]]);
  });
});

describe("import", () => {
  const done = {
    path: "/tmp/mirolune_yt/vid.webm",
    title: "My: Song?",
    size: 2 * IMPORT_PIECE_BYTES + 4 * 1024 * 1024,
    modified: 1_765_000_000_000,
  };

  // A host whose file has `size` bytes, each the low byte of its offset / 1 MiB.
  function serveFile(size: number) {
    host.answer = (name, args) => {
      if (name !== "youtube_read_chunk") return null;
      const offset = args.offset as number;
      const len = Math.max(0, Math.min(args.len as number, size - offset));
      return new Uint8Array(len).fill(offset / (1024 * 1024)).buffer;
    };
  }

  const reads = () => host.calls.filter(([name]) => name === "youtube_read_chunk");

  it("without the shell's copy, reads a 20 MiB download in pieces of 8, 8 and 4 MiB and names it after the title and the choice", async () => {
    serveFile(done.size);
    const video = await readImportedFile(done, false);
    // The shell is asked for a copy first, by the download's path, size and time; it made none.
    expect(host.calls[0]).toEqual([
      "plugin:media|adopt",
      {
        name: "My_ Song_.mp4",
        size: done.size,
        lastModified: done.modified,
        type: "video/mp4",
        download: done.path,
      },
    ]);
    expect(reads().map(([, a]) => a)).toEqual(
      [0, 8, 16].map((mib) => ({ path: done.path, offset: mib * 1024 * 1024, len: IMPORT_PIECE_BYTES })),
    );
    // It carries the download's time, by which the shell knows its file.
    expect([video.name, video.type, video.size, video.lastModified]).toEqual([
      "My_ Song_.mp4",
      "video/mp4",
      done.size,
      done.modified,
    ]);
    const bytes = await bytesOf(video);
    expect([bytes[0], bytes[IMPORT_PIECE_BYTES], bytes[done.size - 1]]).toEqual([0, 8, 16]);
    const audio = await readImportedFile({ ...done, title: "", size: 10 }, true);
    expect([audio.name, audio.type]).toEqual(["youtube-import.m4a", "audio/mp4"]);
  });

  it("a cancel between two pieces stops the reading with a cancel", async () => {
    serveFile(done.size);
    let cancelled = false;
    const serve = host.answer;
    host.answer = (name, args) => {
      if (name === "youtube_read_chunk") cancelled = true; // the user presses cancel while the first piece is on its way
      return serve(name, args);
    };
    await expect(readImportedFile(done, false, () => cancelled)).rejects.toThrow(YoutubeCancelledError);
    expect(reads()).toHaveLength(1);
  });

  it("stops at an empty piece when the file is shorter than reported", async () => {
    serveFile(IMPORT_PIECE_BYTES);
    const file = await readImportedFile(done, false);
    expect(file.size).toBe(IMPORT_PIECE_BYTES);
    expect(reads()).toHaveLength(2);
  });

  describe("from the shell's copy", () => {
    const COPY = "http://127.0.0.1:4000/token/copy-1";
    // Across the blobs of 4 MiB the whole is made of.
    const SIZE = 9 * 1024 * 1024 + 5;
    const copied = { ...done, size: SIZE };
    afterEach(() => vi.unstubAllGlobals());

    // The shell copies the download and answers the copy's address; a fetch of it gives `outcome`.
    function serveCopy(outcome: () => Promise<unknown>) {
      serveFile(SIZE);
      const serve = host.answer;
      // Under the driver, whose session answers the page's choosers itself, the shell gives no file.
      host.answer = (name, args) =>
        name === "plugin:media|adopt"
          ? COPY
          : name === "plugin:media|give"
            ? { given: false }
            : serve(name, args);
      const fetched = vi.fn(outcome);
      vi.stubGlobal("fetch", fetched);
      return fetched;
    }
    // An answer with `status` whose body comes in pieces of a little over 1 MiB, as a loopback answer does.
    const answer = (status: number, bytes: Uint8Array) => async () => {
      const PIECE = 1024 * 1024 + 3;
      let at = 0;
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (at >= bytes.length) return controller.close();
          controller.enqueue(bytes.slice(at, at + PIECE));
          at += PIECE;
        },
      });
      return new Response(body, { status });
    };
    const released = () => host.calls.filter(([name]) => name === "plugin:media|release").map(([, a]) => a);

    it("reads the file from the copy, pulls no piece, and the track plays that copy without another", async () => {
      const bytes = new Uint8Array(SIZE).map((_, i) => i % 251);
      const fetched = serveCopy(answer(200, bytes));
      const video = await readImportedFile(copied, false);
      expect(fetched).toHaveBeenCalledWith(COPY, expect.anything());
      expect([video.name, video.type, video.size, video.lastModified]).toEqual([
        "My_ Song_.mp4",
        "video/mp4",
        SIZE,
        done.modified,
      ]);
      expect((await bytesOf(video)).every((byte, i) => byte === i % 251)).toBe(true);
      expect(reads()).toEqual([]);
      const asked = host.calls.length;
      expect(await preparePlaybackAddress(video, "blob:track")).toBe(COPY);
      expect(host.calls.slice(asked)).toEqual([]);
      expect(released()).toEqual([]);
    });

    it("the download's file the shell gives is taken from its path: no copy read, no piece pulled", async () => {
      const fetched = serveCopy(() => Promise.reject(new TypeError("not to be fetched")));
      const given = new File([new Uint8Array(SIZE).fill(7)], "vid00000001.mp4", { type: "video/mp4" });
      const serve = host.answer;
      host.answer = (name, args) => {
        if (name !== "plugin:media|give") return serve(name, args);
        // The shell's click on the page's input, its chooser answered with the download's path.
        const input = document.querySelector('input[data-media="given-files"]') as HTMLInputElement;
        Object.defineProperty(input, "files", { value: [given] });
        input.dispatchEvent(new Event("change"));
        return { given: true };
      };
      const video = await readImportedFile(copied, false);
      expect(host.calls.filter(([name]) => name === "plugin:media|give")).toEqual([
        ["plugin:media|give", { download: done.path }],
      ]);
      expect([video.name, video.type, video.size, video.lastModified]).toEqual([
        "My_ Song_.mp4",
        "video/mp4",
        SIZE,
        done.modified,
      ]);
      expect((await bytesOf(video)).every((byte) => byte === 7)).toBe(true);
      expect(fetched).not.toHaveBeenCalled();
      expect(reads()).toEqual([]);
      expect(document.querySelector('input[data-media="given-files"]')).toBeNull();
      const asked = host.calls.length;
      expect(await preparePlaybackAddress(video, "blob:track")).toBe(COPY);
      expect(host.calls.slice(asked)).toEqual([]);
      expect(released()).toEqual([]);
    });

    it.each([
      ["the copy cannot be fetched", () => Promise.reject(new TypeError("Load failed"))],
      ["the copy is not found", answer(404, new Uint8Array())],
    ])("when %s, the copy is released and the file pulled in pieces", async (_case, outcome) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      serveCopy(outcome);
      const video = await readImportedFile(copied, false);
      expect(video.size).toBe(SIZE);
      expect(reads()).toHaveLength(2);
      expect(released()).toEqual([{ url: COPY }]);
      expect(warn).toHaveBeenCalledTimes(1);
      warn.mockRestore();
    });

    it("a cancel while the copy is fetched rejects with a cancel, releases the copy and pulls no piece", async () => {
      let cancelled = false;
      serveCopy(async () => {
        cancelled = true;
        return answer(200, new Uint8Array(SIZE))();
      });
      await expect(readImportedFile(copied, false, () => cancelled)).rejects.toThrow(YoutubeCancelledError);
      expect(released()).toEqual([{ url: COPY }]);
      expect(reads()).toEqual([]);
    });
  });

  it("subscribes to all four events before the start, reports progress, and releases them after success", async () => {
    serveFile(5);
    host.answer = ((inner) => (name: string, args: Record<string, unknown>) => {
      if (name === "youtube_import_start") {
        expect(host.live().sort()).toEqual([
          "youtube://cancelled",
          "youtube://done",
          "youtube://error",
          "youtube://progress",
        ]);
        return null;
      }
      return inner(name, args);
    })(host.answer);
    const progress: number[] = [];
    const running = importFromYoutube("https://youtu.be/v", true, (p) => progress.push(p));
    await flush();
    host.emit("youtube://progress", 12.5);
    host.emit("youtube://done", { ...done, size: 5 });
    const file = await running;
    expect(file.name).toBe("My_ Song_.m4a");
    expect(progress).toEqual([12.5, 100]);
    expect(host.calls.find(([n]) => n === "youtube_import_start")?.[1]).toEqual({
      url: "https://youtu.be/v",
      audioOnly: true,
    });
    expect(host.live()).toEqual([]);
  });

  it.each([
    [
      "an error event",
      (h: FakeYoutubeHost) => h.emit("youtube://error", "yt-dlp exited with status 1"),
      "yt-dlp exited with status 1",
    ],
    ["a cancel", (h: FakeYoutubeHost) => h.emit("youtube://cancelled"), YoutubeCancelledError],
  ])("releases every subscription after %s", async (_case, finish, expected) => {
    const running = importFromYoutube("https://youtu.be/v", false, () => {});
    await flush();
    finish(host);
    await expect(running).rejects.toThrow(expected as string);
    expect(host.live()).toEqual([]);
  });

  it("throws a refused start as the host's text and releases every subscription", async () => {
    host.answer = (name) => {
      if (name === "youtube_import_start") throw "an import is already running";
      return null;
    };
    await expect(importFromYoutube("https://youtu.be/v", false, () => {})).rejects.toBe(
      "an import is already running",
    );
    expect(host.live()).toEqual([]);
  });

  it("self-update and version answer null when the host fails", async () => {
    host.answer = (name) => {
      if (name === "youtube_self_update") return { updated: true, version: "2025.02.01" };
      throw "no downloader";
    };
    expect(await selfUpdateYtdlp()).toEqual({ updated: true, version: "2025.02.01" });
    expect(await getYtdlpVersion()).toBeNull();
    host.answer = () => {
      throw "offline";
    };
    expect(await selfUpdateYtdlp()).toBeNull();
  });
});
