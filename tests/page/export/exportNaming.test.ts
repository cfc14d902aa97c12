import { afterEach, describe, expect, test } from "vitest";
import {
  dirnameOf,
  exportFileName,
  freeOutputPath,
  joinPath,
  rememberWebExportName,
  sanitizeExportName,
  webExportFileName,
} from "../../../page/export/outputName";

type Ipc = { invoke: (name: string, args: unknown) => Promise<unknown> };
const win = window as unknown as { __MIROLUNE_IPC__?: Ipc };

// The host side of `path_exists`: a folder holding the given paths.
function hostWithFiles(existing: string[], asked: string[] = []) {
  win.__MIROLUNE_IPC__ = {
    invoke: async (name, args) => {
      expect(name).toBe("path_exists");
      const { path } = args as { path: string };
      asked.push(path);
      return existing.includes(path);
    },
  };
  return asked;
}

afterEach(() => {
  delete win.__MIROLUNE_IPC__;
});

test.each([
  ["My:Song?. ", "MySong"],
  [" . . ..", "KaraokeVideo"],
  ['<>:"/\\|?*', "KaraokeVideo"],
  ["a\u0000b\u001fc\td", "abcd"],
  ["Live at 8.30", "Live at 8.30"],
  ["CON", "CON_"],
  ["nul", "nul_"],
  ["Com1.final", "Com1_.final"],
  ["LPT9 ", "LPT9_"],
  ["lpt¹", "lpt¹_"],
  ["CONSOLE", "CONSOLE"],
  ["COM10", "COM10"],
  ["my con", "my con"],
])("sanitizeExportName(%j) = %j", (name, clean) => {
  expect(sanitizeExportName(name)).toBe(clean);
});

test.each([
  ["KaraokeVideo", false, undefined, "KaraokeVideo.mp4"],
  ["KaraokeVideo", true, 2, "KaraokeVideo (2).mov"],
  ["Song", false, 0, "Song.mp4"],
  ["a/b", false, 11, "ab (11).mp4"],
])("exportFileName(%j, %s, %s) = %j", (base, alpha, counter, name) => {
  expect(exportFileName(base, alpha, counter)).toBe(name);
});

describe("freeOutputPath", () => {
  test("numbers the name until the host reports a free one", async () => {
    const asked = hostWithFiles(["/v/KaraokeVideo.mp4", "/v/KaraokeVideo (1).mp4"]);
    await expect(freeOutputPath("/v", "KaraokeVideo", false)).resolves.toBe("/v/KaraokeVideo (2).mp4");
    expect(asked).toEqual(["/v/KaraokeVideo.mp4", "/v/KaraokeVideo (1).mp4", "/v/KaraokeVideo (2).mp4"]);
  });

  test("gives up after 1000 taken names", async () => {
    const asked: string[] = [];
    win.__MIROLUNE_IPC__ = { invoke: async (_, args) => asked.push((args as { path: string }).path) > 0 };
    await expect(freeOutputPath("C:\\V", "Song", true)).rejects.toThrow(
      'No free export filename found for "Song" after 1000 attempts',
    );
    expect(asked).toHaveLength(1000);
    expect(asked.at(-1)).toBe("C:\\V\\Song (999).mov");
  });

  test("passes a rejection of the host through unchanged", async () => {
    win.__MIROLUNE_IPC__ = { invoke: () => Promise.reject("missing field `path`") };
    await expect(freeOutputPath("/v", "a", false)).rejects.toBe("missing field `path`");
  });
});

test("webExportFileName skips names already downloaded from this page", () => {
  expect(webExportFileName("Web Song", false)).toBe("Web Song.mp4");
  rememberWebExportName("Web Song.mp4");
  rememberWebExportName("Web Song (1).mp4");
  expect(webExportFileName("Web Song", false)).toBe("Web Song (2).mp4");
  expect(webExportFileName("Web Song", true)).toBe("Web Song.mov");
});

test.each([
  ["C:\\Videos\\", "a.mp4", "C:\\Videos\\a.mp4"],
  ["C:\\Videos", "a.mp4", "C:\\Videos\\a.mp4"],
  ["/home/u", "a.mp4", "/home/u/a.mp4"],
  ["/home/u/", "a.mp4", "/home/u/a.mp4"],
  ["", "a.mp4", "a.mp4"],
])("joinPath(%j, %j) = %j", (folder, name, path) => {
  expect(joinPath(folder, name)).toBe(path);
});

test.each([
  ["a.mp4", ""],
  ["/home/u/a.srt", "/home/u"],
  ["C:\\Videos\\a.srt", "C:\\Videos"],
  ["C:\\mixed/dir\\a.srt", "C:\\mixed/dir"],
  ["/a.srt", ""],
])("dirnameOf(%j) = %j", (path, dir) => {
  expect(dirnameOf(path)).toBe(dir);
});
