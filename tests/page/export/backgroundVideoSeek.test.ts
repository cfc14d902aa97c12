// A background video that goes wrong under the export roads' seeks: a seek the engine never answers and an
// error after the load both end the frame-streaming export with their error (the host's session cancelled),
// and a cancel while a seek waits, the last frame's included, ends either road as cancelled with nothing kept.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { ExportOutcome, ExportSnapshot } from "../../../page/export/exportTypes";
import { downloadBlob } from "../../../page/export/inPage/downloadBlob";
import { exportInBrowser } from "../../../page/export/inPage/exportInBrowser";
import { VIDEO_SEEK_GIVE_UP_MS } from "../../../page/export/stream/backgroundMedia";
import { exportFrameStream } from "../../../page/export/stream/exportFrameStream";
import { line, style } from "../render/fixtures";
import { FakeOffscreenCanvas, installFakeCanvas } from "./canvasFake";
import { type FakeHost, installFakeHost } from "./fakeHost";

/** What the in-page road asked of its muxer; `onAdd` runs at each frame handed to the video encoder. */
const muxer = vi.hoisted(() => ({ added: 0, finalized: false, cancelled: false, onAdd: (_n: number) => {} }));

// The media library cannot open the file, so the roads seek a video element; its muxer records the outcome.
vi.mock("mediabunny", () => ({
  Input: class {
    constructor() {
      throw new Error("no demuxer here");
    }
  },
  QUALITY_HIGH: 1,
  canEncodeVideo: async () => true,
  BufferTarget: class {
    buffer: ArrayBuffer | null = null;
  },
  Mp4OutputFormat: class {},
  Output: class {
    target: { buffer: ArrayBuffer | null };
    constructor(options: { target: { buffer: ArrayBuffer | null } }) {
      this.target = options.target;
    }
    addVideoTrack() {}
    addAudioTrack() {}
    async start() {}
    async finalize() {
      muxer.finalized = true;
      this.target.buffer = new ArrayBuffer(8);
    }
    async cancel() {
      muxer.cancelled = true;
    }
  },
  CanvasSource: class {
    async add() {
      muxer.added += 1;
      muxer.onAdd(muxer.added);
    }
    close() {}
  },
}));

vi.mock("../../../page/export/inPage/downloadBlob", () => ({ downloadBlob: vi.fn() }));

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
  Object.assign(muxer, { added: 0, finalized: false, cancelled: false, onAdd: () => {} });
  vi.mocked(downloadBlob).mockClear();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
    return new FakeOffscreenCanvas(this.width, this.height).getContext() as RenderingContext;
  });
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

// One second at 60 frames per second: frame 0 needs no seek, so the last frame's seek is the 59th.
const FRAMES = 60;

const roads = [
  {
    road: "frame-streaming",
    run: () => exportFrameStream(snapshot, sink, "/v/out.mp4", {}),
    handedOver: () => host.names().filter((n) => n === "export_push_frame").length,
    // The host deletes the partial file on a cancel and keeps it once told to finish.
    ending: () => ({
      cancelled: host.names().at(-1) === "export_cancel",
      finished: host.names().includes("export_finish"),
      downloaded: false,
    }),
  },
  {
    road: "in-page",
    run: () => exportInBrowser(snapshot, sink, "KaraokeVideo.mp4", {}),
    handedOver: () => muxer.added,
    ending: () => ({
      cancelled: muxer.cancelled,
      finished: muxer.finalized,
      downloaded: vi.mocked(downloadBlob).mock.calls.length > 0,
    }),
  },
];

const moments = [
  {
    moment: "the last frame's seek waits",
    frames: FRAMES - 1,
    arrange: () => {
      onSeek = (n) => (n < FRAMES - 1 ? answered : []);
    },
    waitUntil: () => seekCount === FRAMES - 1,
  },
  {
    moment: "the last frame is handed over",
    frames: FRAMES,
    arrange: () => {
      onSeek = () => answered;
      // The cancel comes while the host or the encoder takes the last frame.
      host.handlers.export_push_frame = () => {
        if (host.names().filter((n) => n === "export_push_frame").length === FRAMES) cancelled = true;
        return true;
      };
      muxer.onAdd = (n) => {
        if (n === FRAMES) cancelled = true;
      };
    },
    waitUntil: () => cancelled,
  },
];

test.each(roads.flatMap((road) => moments.map((moment) => ({ ...road, ...moment }))))(
  "$road road: a cancel while $moment ends the export as cancelled, its file not kept",
  async ({ run, handedOver, ending, frames, arrange, waitUntil }) => {
    arrange();
    const settled = vi.fn();
    run().then(settled, (error: Error) => settled(error.message));
    await vi.waitFor(() => expect(waitUntil()).toBe(true));
    cancelled = true;
    await vi.waitFor(() => expect(settled).toHaveBeenCalled());
    expect(settled.mock.calls).toEqual([["cancelled" satisfies ExportOutcome]]);
    expect(handedOver()).toBe(frames);
    expect(ending()).toEqual({ cancelled: true, finished: false, downloaded: false });
  },
);
