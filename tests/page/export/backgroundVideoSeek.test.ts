// A background video that goes wrong under the frame-streaming road's seeks: a seek the engine never answers
// and an error after the load both end the export with their error (the host's session cancelled), and a
// cancel while a seek waits still ends it as cancelled.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { ExportSnapshot } from "../../../page/export/exportTypes";
import { VIDEO_SEEK_GIVE_UP_MS } from "../../../page/export/stream/backgroundMedia";
import { exportFrameStream } from "../../../page/export/stream/exportFrameStream";
import { line, style } from "../render/fixtures";
import { installFakeCanvas } from "./canvasFake";
import { type FakeHost, installFakeHost } from "./fakeHost";

// The media library cannot open the file, so the road seeks a video element.
vi.mock("mediabunny", () => ({
  Input: class {
    constructor() {
      throw new Error("no demuxer here");
    }
  },
}));

installFakeCanvas();

let host: FakeHost;
let video: HTMLVideoElement;
let seekCount: number;
let cancelled: boolean;
/** The events the fake engine sends for the page's nth seek, in order; none is a seek never answered. */
let onSeek: (n: number) => string[];

const snapshot: ExportSnapshot = {
  lines: [line(0.5, 2, { text: "ab", verse: true })],
  tracks: [],
  styleConfig: style({ countdownStyle: "none", introStyle: "none", bgType: "video" }),
  duration: 1,
  mediaUrl: "blob:song",
  mediaType: "video",
  songMeta: { title: "", composer: "", note: "" },
};

beforeEach(() => {
  vi.useFakeTimers();
  seekCount = 0;
  cancelled = false;
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  const create = document.createElement.bind(document);
  vi.spyOn(document, "createElement").mockImplementation((name: string) => {
    const element = create(name);
    if (element instanceof HTMLVideoElement) {
      video = element;
      vi.spyOn(element, "load").mockImplementation(() => {});
      // The engine answers a source with its first frame, and each seek as the case says.
      let time = 0;
      Object.defineProperty(element, "src", {
        set: () => queueMicrotask(() => element.dispatchEvent(new Event("loadeddata"))),
      });
      Object.defineProperty(element, "currentTime", {
        get: () => time,
        set: (t: number) => {
          time = t;
          seekCount += 1;
          for (const event of onSeek(seekCount))
            queueMicrotask(() => element.dispatchEvent(new Event(event)));
        },
      });
    }
    return element;
  });
  host = installFakeHost({ export_push_frame: () => true });
});

afterEach(() => {
  host.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const sink = { onProgress: () => {}, isCancelled: () => cancelled };

function run() {
  const settled = vi.fn();
  exportFrameStream(snapshot, sink, "/v/out.mp4", {}).then(settled, (error: Error) => settled(error.message));
  return settled;
}

const answered = ["seeked"];

test.each([
  {
    engine: "never answers the third seek",
    events: [],
    outcome: `background video did not answer a seek to 0.050 s within ${VIDEO_SEEK_GIVE_UP_MS / 1000} s`,
  },
  { engine: "reports an error at the third seek", events: ["error"], outcome: "background video failed" },
  // Recorded between two seeks, told to the next one.
  { engine: "reports an error after the second seek", events: null, outcome: "background video failed" },
])("the engine $engine: the export fails with that error", async ({ events, outcome }) => {
  onSeek = (n) => (events === null ? (n === 2 ? ["seeked", "error"] : answered) : n < 3 ? answered : events);
  const settled = run();
  await vi.advanceTimersByTimeAsync(VIDEO_SEEK_GIVE_UP_MS - 1);
  if (events?.length === 0) {
    expect(settled).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
  }
  expect(settled.mock.calls).toEqual([[outcome]]);
  // Frames 0 to 2 were streamed; frame 3's seek ended the export.
  expect(host.names().filter((n) => n === "export_push_frame")).toHaveLength(3);
  // The host deletes the partial file.
  expect(host.names().at(-1)).toBe("export_cancel");
  // The element keeps its source: an error after the load is the export's, not a failed load to clean away.
  expect(video.load).not.toHaveBeenCalled();
});

test("a cancel while a seek waits ends the export as cancelled", async () => {
  onSeek = (n) => (n < 3 ? answered : []);
  const settled = run();
  await vi.advanceTimersByTimeAsync(1_000);
  expect(settled).not.toHaveBeenCalled();
  cancelled = true;
  await vi.advanceTimersByTimeAsync(1_000);
  expect(settled.mock.calls).toEqual([["cancelled"]]);
  expect(host.names().at(-1)).toBe("export_cancel");
});
