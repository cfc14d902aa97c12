import { afterEach, describe, expect, test, vi } from "vitest";
import { useExportStore } from "../../../page/export/exportStore";
import { saveTextFile } from "../../../page/frame/saveTextFile";

type Ipc = { invoke: (name: string, args: unknown) => Promise<unknown> };
const win = window as unknown as { __MIROLUNE_IPC__?: Ipc };

const srtOptions = {
  contents: "1\n00:00:01,000 --> 00:00:02,000\nla\n\n",
  defaultName: "karaoke_subtitles.srt",
  filters: [{ name: "Standard Subtitles", extensions: ["srt"] }],
  dialogTitle: "Save file",
  mimeType: "text/plain",
};

// A host whose save dialog answers the given paths in turn and whose writer keeps what it is given.
function desktop(answers: (string | null)[], write: (path: string) => unknown = () => null) {
  const calls: [string, unknown][] = [];
  win.__MIROLUNE_IPC__ = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      if (name === "plugin:dialog|save") return answers.shift();
      if (name === "write_text_file") return write((args as { path: string }).path);
      throw new Error(`unexpected command ${name}`);
    },
  };
  return calls;
}

afterEach(() => {
  delete win.__MIROLUNE_IPC__;
  useExportStore.getState().clearOutputDir();
});

test("in a browser tab the text is downloaded and counts as saved", async () => {
  const blobs: Blob[] = [];
  URL.createObjectURL = vi.fn((blob: Blob) => {
    blobs.push(blob);
    return "blob:text";
  });
  URL.revokeObjectURL = vi.fn();
  const clicks: [string, string, boolean][] = [];
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    clicks.push([this.download, this.href, this.isConnected]);
  });
  await expect(saveTextFile(srtOptions)).resolves.toBe("saved");
  expect(clicks).toEqual([["karaoke_subtitles.srt", "blob:text", true]]);
  const text = await new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.readAsText(blobs[0]);
  });
  expect(text).toBe(srtOptions.contents);
  expect(blobs[0].type).toBe("text/plain");
  expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:text");
  expect(document.querySelector("a")).toBeNull();
});

describe("desktop", () => {
  test("proposes the bare name first, then the folder of the last save", async () => {
    const calls = desktop(["/home/u/subs/song.srt", "D:\\lyrics\\song.srt", "/tmp/a.srt"]);
    await expect(saveTextFile(srtOptions)).resolves.toBe("saved");
    await saveTextFile(srtOptions);
    await saveTextFile({ ...srtOptions, defaultName: "mirolune_project.json" });
    const dialogs = calls.filter(([name]) => name === "plugin:dialog|save").map(([, args]) => args);
    expect(dialogs).toEqual([
      { options: { title: "Save file", defaultPath: "karaoke_subtitles.srt", filters: srtOptions.filters } },
      {
        options: {
          title: "Save file",
          defaultPath: "/home/u/subs/karaoke_subtitles.srt",
          filters: srtOptions.filters,
        },
      },
      {
        options: {
          title: "Save file",
          defaultPath: "D:\\lyrics\\mirolune_project.json",
          filters: srtOptions.filters,
        },
      },
    ]);
    expect(calls[1]).toEqual([
      "write_text_file",
      { path: "/home/u/subs/song.srt", contents: srtOptions.contents },
    ]);
    expect(useExportStore.getState().outputDir).toBe("/tmp");
    expect(localStorage.getItem("mirolune-export-output-dir")).toBe("/tmp");
  });

  test("a cancelled dialog writes nothing", async () => {
    const calls = desktop([null]);
    await expect(saveTextFile(srtOptions)).resolves.toBe("cancelled");
    expect(calls.map(([name]) => name)).toEqual(["plugin:dialog|save"]);
  });

  test("a refused write reaches the caller unchanged and the folder is not remembered", async () => {
    useExportStore.getState().setOutputDir("/home/u");
    desktop(["/home/u/other/notes.txt"], (path) => Promise.reject(`unsupported file extension: ${path}`));
    await expect(saveTextFile(srtOptions)).rejects.toBe(
      "unsupported file extension: /home/u/other/notes.txt",
    );
    expect(useExportStore.getState().outputDir).toBe("/home/u");
  });
});
