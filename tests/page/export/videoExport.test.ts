// The export controller against a fake host: each row says what is reported, what is shown, and which
// road ran. The planner draws on the fake canvas; the host's answers and events are scripted.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useProjectLoading } from "../../../page/editor/project/projectLoading";
import { runVideoExport } from "../../../page/export/controller/videoExport";
import { useExportStore } from "../../../page/export/exportStore";
import type { VideoExportOptions } from "../../../page/export/exportTypes";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { useToastStore } from "../../../page/frame/widgets/toast";
import { line, style } from "../render/fixtures";
import { installFakeCanvas } from "./canvasFake";
import { type FakeHost, installFakeHost } from "./fakeHost";

const reports: unknown[][] = [];
vi.mock("../../../page/frame/account/telemetry", () => ({
  reportVideoExport: (attempt: unknown) => {
    reports.push(["started", attempt]);
    return (...args: unknown[]) => reports.push(args.slice(0, 3));
  },
  reportSubtitleSave: () => {},
}));

installFakeCanvas();

const t = (key: string) => key;
let host: FakeHost | null = null;
let warnings: unknown[][];
let errors: unknown[][];

// A host whose sprite job ends with the given event after the run command.
function desktop(end: (h: FakeHost) => void, extra: Record<string, (args: unknown) => unknown> = {}) {
  let h: FakeHost;
  h = installFakeHost({
    path_exists: () => false,
    "plugin:dialog|save": () => "/videos/picked/Song.mp4",
    export_temp_close: () => "/tmp/mirolune_file",
    export_push_frame: () => true,
    sprite_export_run: () => {
      setTimeout(() => end(h), 0);
      return null;
    },
    ...extra,
  });
  host = h;
  return h;
}

const toasts = () => useToastStore.getState().toasts.map((x) => [x.type, x.messageKey, x.detail ?? null]);
const lastReport = () => reports[reports.length - 1];

beforeEach(() => {
  reports.length = 0;
  useToastStore.setState({ toasts: [] });
  useExportStore.setState({
    isExporting: false,
    isCancelling: false,
    progress: 0,
    hasError: false,
    outputDir: "/videos",
    lastExportedPath: null,
  });
  useProjectStore.setState({
    lines: [line(0.02, 0.08, { text: "ab", verse: true })],
    styleConfig: style({ countdownStyle: "none", introStyle: "none" }),
    duration: 0.1,
    tracks: [],
    mediaUrl: null,
    mediaType: null,
  });
  warnings = [];
  errors = [];
  vi.spyOn(console, "warn").mockImplementation((...a) => void warnings.push(a));
  vi.spyOn(console, "error").mockImplementation((...a) => void errors.push(a));
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => {
  host?.remove();
  host = null;
});

const run = (options: VideoExportOptions = {}) => runVideoExport(options, "user-1", t);

describe("nothing starts", () => {
  test.each([
    ["no duration", () => useProjectStore.setState({ duration: 0 })],
    ["an export running", () => useExportStore.setState({ isExporting: true })],
  ])("%s: no command, no report, no toast", async (_name, arrange) => {
    const h = desktop((x) => x.emit("export://done"));
    arrange();
    expect(await run()).toBeNull();
    expect(h.names()).toEqual([]);
    expect(reports).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  test("transparent export in the web build: a toast only", async () => {
    expect(await run({ alpha: true, alphaCodec: "prores" })).toBeNull();
    expect(toasts()).toEqual([["error", "export.alphaWebUnsupported", null]]);
    expect(reports).toEqual([]);
  });
});

describe("output path", () => {
  test.each([
    [
      "path_exists fails",
      { path_exists: (): Promise<never> => Promise.reject("disk gone") },
      "/videos",
      ["failed", "output_path", null],
    ],
    [
      "the save dialog fails",
      { "plugin:dialog|save": (): Promise<never> => Promise.reject("no portal") },
      null,
      ["failed", "save_dialog", null],
    ],
    ["the save dialog is dismissed", { "plugin:dialog|save": (): null => null }, null, ["cancelled"]],
  ] as const)("%s", async (_name, handlers, outputDir, report) => {
    const h = desktop((x) => x.emit("export://done"), handlers);
    useExportStore.setState({ outputDir });
    expect(await run()).toBeNull();
    expect(lastReport()).toEqual(report);
    expect(toasts()).toEqual(report[0] === "failed" ? [["error", "export.outputPathError", null]] : []);
    expect(h.names()).not.toContain("sprite_export_begin");
    expect(useExportStore.getState().isExporting).toBe(false);
    // The early return let go of the export: the next start runs.
    h.handlers.path_exists = () => false;
    h.handlers["plugin:dialog|save"] = () => "/videos/picked/Song.mp4";
    expect(await run()).not.toBeNull();
    expect(h.names()).toContain("sprite_export_begin");
  });

  test("the first free name in the remembered folder; the dialog's folder is remembered", async () => {
    const taken = new Set(["/videos/KaraokeVideo.mp4"]);
    desktop((x) => x.emit("export://done"), { path_exists: (a) => taken.has((a as { path: string }).path) });
    expect(await run()).toBe("/videos/KaraokeVideo (1).mp4");
    useExportStore.setState({ outputDir: null });
    expect(await run({ filenameBase: "Song" })).toBe("/videos/picked/Song.mp4");
    expect(useExportStore.getState().outputDir).toBe("/videos/picked");
  });
});

describe("one export at a time", () => {
  test.each([
    ["a remembered folder (the free-name probe)", "/videos"],
    ["no folder (the save dialog)", null],
  ])("two starts in the same task with %s give one export", async (_name, outputDir) => {
    const h = desktop((x) => x.emit("export://done"));
    useExportStore.setState({ outputDir });
    const answers = await Promise.all([run(), run()]);
    expect(answers.filter((a) => a !== null)).toHaveLength(1);
    expect(h.names().filter((n) => n === "sprite_export_begin")).toHaveLength(1);
    expect(h.names().filter((n) => n === "path_exists" || n === "plugin:dialog|save")).toHaveLength(1);
    expect(reports.filter((r) => r[0] === "started")).toHaveLength(1);
  });

  test("the last written path outlives the caller, and the next start clears it", async () => {
    const h = desktop((x) => x.emit("export://done"));
    await run();
    expect(useExportStore.getState().lastExportedPath).toBe("/videos/KaraokeVideo.mp4");
    let during: string | null = "";
    h.handlers.sprite_export_run = () => {
      during = useExportStore.getState().lastExportedPath;
      setTimeout(() => h.emit("export://error", "ffmpeg exited with exit code: 1: boom"), 0);
      return null;
    };
    h.handlers.export_start = () => Promise.reject("failed to start ffmpeg: gone");
    await run();
    expect(during).toBeNull();
    expect(useExportStore.getState().lastExportedPath).toBeNull();
  });
  test("a start while a project loads waits for the load and exports the loaded project", async () => {
    const h = desktop((x) => x.emit("export://done"));
    useProjectLoading.setState({ loading: true });
    const started = run();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(h.names()).toEqual([]);
    expect(reports).toEqual([]);
    // The load replaces the project: twice as long.
    useProjectStore.setState({ lines: [line(0.05, 0.15, { text: "cd", verse: true })], duration: 0.2 });
    useProjectLoading.setState({ loading: false });
    expect(await started).toBe("/videos/KaraokeVideo.mp4");
    const begin = h.calls.find((c) => c.name === "sprite_export_begin")?.args as {
      args: { totalFrames: number };
    };
    expect(begin.args.totalFrames).toBe(12);
  });
});

describe("roads", () => {
  test("sprite road: uploads, begins with the plan, reports progress and succeeds", async () => {
    const h = desktop((x) => {
      x.emit("export://progress", 50);
      expect(useExportStore.getState().progress).toBe(55);
      x.emit("export://done");
    });
    expect(await run()).toBe("/videos/KaraokeVideo.mp4");
    expect(h.names().filter((n) => !n.startsWith("export_temp_chunk"))).toEqual([
      "path_exists",
      "export_temp_open",
      "export_temp_close",
      "sprite_export_begin",
      "sprite_export_upload",
      "sprite_export_run",
    ]);
    const begin = h.calls.find((c) => c.name === "sprite_export_begin")?.args as {
      args: Record<string, unknown>;
    };
    expect(begin.args).toMatchObject({
      width: 1920,
      height: 1080,
      fps: 60,
      totalFrames: 6,
      bgImagePath: "/tmp/mirolune_file",
      bgVideoPath: null,
      audioPath: null,
      bgBrightness: 1,
      outputPath: "/videos/KaraokeVideo.mp4",
      alpha: false,
    });
    const upload = h.calls.find((c) => c.name === "sprite_export_upload")?.args as Uint8Array;
    const [meta] = begin.args.sprites as { idleLen: number; baseLen: number; activeLen: number }[];
    expect(upload.length).toBe(meta.idleLen + meta.baseLen + meta.activeLen + 60);
    expect(lastReport()).toEqual(["succeeded", null, "native_sprite"]);
    expect(reports[0]).toEqual([
      "started",
      { alpha: false, resolution: "auto", mediaDurationSeconds: 0.1, userId: "user-1" },
    ]);
    expect(toasts()).toEqual([["success", "export.savedTo", "/videos/KaraokeVideo.mp4"]]);
    expect(useExportStore.getState()).toMatchObject({ progress: 100, isExporting: false, hasError: false });
  });

  test("an MP4 whose sprite road fails falls back to frame streaming", async () => {
    const h = desktop((x) => x.emit("export://error", "no background input"));
    expect(await run()).toBe("/videos/KaraokeVideo.mp4");
    expect(warnings[0]).toEqual([
      "[export] sprite pipeline failed, falling back to legacy streamer:",
      new Error("no background input"),
    ]);
    const names = h.names();
    expect(names.slice(names.indexOf("sprite_export_run") + 1)).toEqual([
      "export_start",
      ...Array(6).fill("export_push_frame"),
      "export_finish",
    ]);
    expect(h.calls.find((c) => c.name === "export_start")?.args).toEqual({
      width: 1920,
      height: 1080,
      fps: 60,
      audioPath: null,
      outputPath: "/videos/KaraokeVideo.mp4",
    });
    expect(lastReport()).toEqual(["succeeded", null, "native_legacy"]);
  });

  test.each([
    [
      "a transparent export's sprite failure",
      { alpha: true, alphaCodec: "prores" as const },
      {},
      "native_sprite",
    ],
    [
      "a fallback that fails as well",
      { alpha: false },
      { export_start: (): Promise<never> => Promise.reject("failed to start ffmpeg: gone") },
      "native_legacy",
    ],
  ])("%s ends as a failure shown in the panel", async (_name, options, extra, pipeline) => {
    const h = desktop((x) => x.emit("export://error", "ffmpeg exited with exit code: 1: boom"), extra);
    expect(await run(options)).toBeNull();
    expect(lastReport()).toEqual(["failed", "export_pipeline", pipeline]);
    expect(errors[0]?.[0]).toBe("Video export failed:");
    expect(useExportStore.getState()).toMatchObject({ hasError: true, isExporting: false });
    expect(toasts()).toEqual([]);
    if (options.alpha) {
      expect(h.names()).not.toContain("export_start");
      expect(h.calls.find((c) => c.name === "path_exists")?.args).toEqual({
        path: "/videos/KaraokeVideo.mov",
      });
    }
  });

  test("cancelling while sprites upload: cancel sent, no run, no fallback, reported as cancelled", async () => {
    const h = desktop((x) => x.emit("export://done"), {
      sprite_export_upload: () => {
        useExportStore.getState().requestCancel();
        return null;
      },
    });
    expect(await run()).toBeNull();
    const names = h.names();
    expect(names.slice(-2)).toEqual(["sprite_export_upload", "sprite_export_cancel"]);
    expect(names).not.toContain("sprite_export_run");
    expect(names).not.toContain("export_start");
    expect(lastReport()).toEqual(["cancelled", null, "native_sprite"]);
    expect(useExportStore.getState()).toMatchObject({ isExporting: false, hasError: false });
    expect(toasts()).toEqual([]);
  });

  const cancelNow = () => useExportStore.getState().requestCancel();
  const cancelCases: [string, Record<string, (args: unknown) => unknown>, string][] = [
    [
      "an upload refused after the cancel",
      {
        sprite_export_upload: () => {
          cancelNow();
          return Promise.reject("sprite upload: no job");
        },
      },
      "native_sprite",
    ],
    [
      "the sprite cancel answered with an error",
      {
        sprite_export_upload: () => void cancelNow(),
        sprite_export_cancel: () => Promise.reject("no sprite export job"),
      },
      "native_sprite",
    ],
    [
      "the background upload refused after the cancel",
      {
        export_temp_open: () => {
          cancelNow();
          return Promise.reject("cannot open temporary file: disk full");
        },
      },
      "native_sprite",
    ],
    [
      "the frame-streaming cancel answered with an error",
      {
        sprite_export_run: () => {
          setTimeout(() => host?.emit("export://error", "no background input"), 0);
          return null;
        },
        export_push_frame: () => {
          cancelNow();
          return false;
        },
        export_cancel: () => Promise.reject("no export session"),
      },
      "native_legacy",
    ],
  ];
  test.each(cancelCases)(
    "a cancel that meets a host error (%s) ends as cancelled",
    async (_name, extra, pipeline) => {
      const h = desktop((x) => x.emit("export://done"), extra);
      expect(await run()).toBeNull();
      expect(lastReport()).toEqual(["cancelled", null, pipeline]);
      expect(useExportStore.getState()).toMatchObject({ isExporting: false, hasError: false });
      expect(errors).toEqual([]);
      expect(toasts()).toEqual([]);
      if (pipeline === "native_sprite") expect(h.names()).not.toContain("export_start");
    },
  );

  test("a refused event subscription fails the road and releases the ones that were made", async () => {
    const h = desktop((x) => x.emit("export://done"));
    const listen = h.handlers["plugin:event|listen"];
    h.handlers["plugin:event|listen"] = (args) =>
      (args as { event: string }).event === "export://cancelled"
        ? Promise.reject("listen refused")
        : listen(args);
    expect(await run({ alpha: true, alphaCodec: "prores" })).toBeNull();
    expect(lastReport()).toEqual(["failed", "export_pipeline", "native_sprite"]);
    expect(h.names()).not.toContain("sprite_export_run");
    expect(h.calls.filter((c) => c.name === "plugin:event|unlisten")).toHaveLength(3);
    const progress = useExportStore.getState().progress;
    h.emit("export://progress", 100);
    expect(useExportStore.getState().progress).toBe(progress);
  });

  test("cancelling while the host composites: the poll sends the cancel and the job's event ends it", async () => {
    const h = desktop(() => useExportStore.getState().requestCancel(), {
      sprite_export_cancel: () => {
        setTimeout(() => host?.emit("export://cancelled"), 0);
        return null;
      },
    });
    expect(await run()).toBeNull();
    expect(h.names().slice(-1)).toEqual(["sprite_export_cancel"]);
    expect(lastReport()).toEqual(["cancelled", null, "native_sprite"]);
    expect(h.calls.filter((c) => c.name === "plugin:event|unlisten")).toHaveLength(4);
  });
});
