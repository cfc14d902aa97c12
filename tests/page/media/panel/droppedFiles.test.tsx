// Files dropped on the desktop window: its engine gives the drop no files, so the import panel asks the shell for
// the drop's files, which it hands to the panel's input for them; where the input did not take them, the panel has
// the shell copy those it takes and reads the copies in (a fake shell here).
import { act, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { useToastStore } from "../../../../page/frame/widgets/toast";
import { YTDLP_UPDATE_KEY } from "../../../../page/media/panel/importRules";
import { MediaSelector } from "../../../../page/media/panel/MediaSelector";
import { preparePlaybackAddress } from "../../../../page/media/playbackAddress";
import {
  type FakeYoutubeHost,
  installFakeYoutubeHost,
  removeFakeYoutubeHost,
} from "../youtube/fakeYoutubeHost";

const SHELL = "http://127.0.0.1:4000/token";
const MODIFIED = 1_700_000_000_000;
const dropped = (name: string, type: string, size = 3) => ({ name, size, lastModified: MODIFIED, type });
const bytesOf = (address: string) => new TextEncoder().encode(`bytes of ${address}`);

let host: FakeYoutubeHost;
let added: File[];
// Whether the drop zone said it was busy when each file was added.
let busy: (string | null)[];
const zone = () => document.querySelector('[data-media="drop-zone"]') as HTMLElement;
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const shellCalls = (name: string) =>
  host.calls.filter(([n]) => n === `plugin:media|${name}`).map(([, a]) => a);

beforeEach(() => {
  host = installFakeYoutubeHost();
  localStorage.setItem(YTDLP_UPDATE_KEY, String(Date.now()));
  useToastStore.setState({ toasts: [] });
  added = [];
  busy = [];
  // The track takes the shell's copy, as the real one does when it makes the elements' address.
  useProjectStore.setState({
    addTrack: async (file: File) => {
      await preparePlaybackAddress(file, `blob:${file.name}`);
      added.push(file);
      busy.push(zone().getAttribute("aria-busy"));
    },
  });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (address: string) =>
      address.endsWith("broken") ? new Response(null, { status: 404 }) : new Response(bytesOf(address)),
    ),
  );
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  removeFakeYoutubeHost();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function drop(files: File[] = []) {
  render(
    <LanguageProvider>
      <MediaSelector onMediaLoaded={() => {}} onClose={() => {}} />
    </LanguageProvider>,
  );
  fireEvent.drop(zone(), { dataTransfer: { files, types: ["text/uri-list"] } });
  for (let i = 0; i < 5; i++) await flush();
}

describe("a drop on the desktop window", () => {
  it("adds the first video and the first sound the input was given, reading no copy", async () => {
    const given = [
      new File(["text"], "notes.txt", { type: "text/plain" }),
      new File(["song"], "Song.mp3", { type: "audio/mpeg" }),
      new File(["clip"], "Clip.mp4", { type: "video/mp4" }),
    ];
    host.answer = (name, args) => {
      if (name === "plugin:media|dropped") {
        // The shell's click on the input: the engine's chooser answered with the drop's files.
        const input = document.querySelector('input[data-media="given-files"]') as HTMLInputElement;
        Object.defineProperty(input, "files", { value: given, configurable: true });
        input.dispatchEvent(new Event("change"));
        return { files: given.map((f) => dropped(f.name, f.type, f.size)), given: true };
      }
      if (name === "plugin:media|adopt") return `${SHELL}/${args.name as string}`;
      return null;
    };
    await drop();
    expect(added).toEqual([given[2], given[1]]);
    expect(fetch).not.toHaveBeenCalled();
    expect([...busy, zone().getAttribute("aria-busy")]).toEqual(["true", "true", null]);
  });

  it("adds the first video and the first sound the shell names, read from its copies, when the input did not take them", async () => {
    host.answer = (name, args) => {
      if (name === "plugin:media|dropped")
        return {
          files: [
            dropped("notes.txt", "text/plain"),
            dropped("Song.mp3", "audio/mpeg"),
            dropped("Clip.mp4", "video/mp4"),
            dropped("Other.mp3", "audio/mpeg"),
          ],
          given: false,
        };
      if (name === "plugin:media|adopt") return `${SHELL}/${args.name as string}`;
      return null;
    };
    await drop();
    expect(shellCalls("adopt")).toEqual([
      dropped("Clip.mp4", "video/mp4"),
      dropped("Song.mp3", "audio/mpeg"),
    ]);
    expect(added.map((f) => [f.name, f.type, f.lastModified])).toEqual([
      ["Clip.mp4", "video/mp4", MODIFIED],
      ["Song.mp3", "audio/mpeg", MODIFIED],
    ]);
    for (const file of added)
      expect(new TextDecoder().decode(await file.arrayBuffer())).toBe(`bytes of ${SHELL}/${file.name}`);
    // Busy while they were read in and added, and no longer.
    expect([...busy, zone().getAttribute("aria-busy")]).toEqual(["true", "true", null]);
    // Each track took its copy: no hand-over, nothing released.
    expect(host.commands().filter((n) => /\|(open|write|close|release)$/.test(n))).toEqual([]);
  });

  it.each([
    ["the shell made no copy (the file went)", null, []],
    ["its copy could not be read", `${SHELL}/broken`, [{ url: `${SHELL}/broken` }]],
  ])(
    "a file that cannot be read is told and left out, the others added: %s",
    async (_case, copy, released) => {
      host.answer = (name, args) => {
        if (name === "plugin:media|dropped")
          return {
            files: [dropped("Clip.mp4", "video/mp4"), dropped("Song.mp3", "audio/mpeg")],
            given: false,
          };
        if (name === "plugin:media|adopt") return args.name === "Clip.mp4" ? copy : `${SHELL}/Song.mp3`;
        return null;
      };
      await drop();
      expect(added.map((f) => f.name)).toEqual(["Song.mp3"]);
      expect(shellCalls("release")).toEqual(released);
      expect(useToastStore.getState().toasts.map((t) => [t.type, t.messageKey])).toEqual([
        ["error", "mediaSelector.cannotPlay"],
      ]);
    },
  );

  it("a drop that brings its files (the website's engine) is not asked of the shell", async () => {
    await drop([new File(["x"], "Song.mp3", { type: "audio/mpeg" })]);
    expect(shellCalls("dropped")).toEqual([]);
    expect(added.map((f) => f.name)).toEqual(["Song.mp3"]);
  });
});
