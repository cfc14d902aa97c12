// The frame-streaming road against a fake host: every frame offered until taken, progress every 10th
// frame, cancel at a retry, and a failure after the start cancels the host's session.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { ExportSnapshot } from "../../../page/export/exportTypes";
import { exportFrameStream } from "../../../page/export/stream/exportFrameStream";
import { line, style } from "../render/fixtures";
import { installFakeCanvas } from "./canvasFake";
import { type FakeHost, installFakeHost } from "./fakeHost";

installFakeCanvas();

let host: FakeHost;
let progress: number[];
let cancelled: boolean;

const snapshot = (duration: number): ExportSnapshot => ({
  lines: [line(0.5, 2, { text: "ab", verse: true })],
  tracks: [],
  styleConfig: style({ countdownStyle: "none", introStyle: "none" }),
  duration,
  mediaUrl: null,
  mediaType: null,
  songMeta: { title: "", composer: "", note: "" },
});

const sink = () => ({ onProgress: (p: number) => progress.push(p), isCancelled: () => cancelled });

beforeEach(() => {
  progress = [];
  cancelled = false;
  vi.spyOn(console, "log").mockImplementation(() => {});
});

afterEach(() => host.remove());

test("a 5-second project: 300 frames, progress at every 10th frame, no audio", async () => {
  host = installFakeHost({ export_push_frame: () => true });
  expect(await exportFrameStream(snapshot(5), sink(), "/v/out.mp4", {})).toBe("done");
  const names = host.names();
  expect(names.filter((n) => n === "export_push_frame")).toHaveLength(300);
  expect(names[0]).toBe("export_start");
  expect(names.at(-1)).toBe("export_finish");
  expect(host.calls.find((c) => c.name === "export_start")?.args).toMatchObject({ audioPath: null, fps: 60 });
  expect(progress).toEqual(Array.from({ length: 30 }, (_, i) => Math.round((i * 10 * 100) / 300)));
  expect(progress.at(-1)).toBe(97);
  const frame = host.calls.find((c) => c.name === "export_push_frame")?.args as Uint8Array;
  expect(frame.length).toBe(1920 * 1080 * 4);
});

test("a full queue: the same frame is offered again until taken, never skipped", async () => {
  let refusals = 3;
  const offered: Uint8Array[] = [];
  host = installFakeHost({
    export_push_frame: (bytes) => {
      offered.push(bytes as Uint8Array);
      if (refusals > 0) {
        refusals--;
        return false;
      }
      return true;
    },
  });
  expect(await exportFrameStream(snapshot(0.05), sink(), "/v/out.mp4", {})).toBe("done");
  // 3 frames, the first offered four times.
  expect(offered).toHaveLength(6);
  expect(new Set(offered.slice(0, 4).map((o) => o.buffer)).size).toBe(1);
  expect(offered[4].buffer).not.toBe(offered[0].buffer);
});

test("a cancel while the queue is full ends at the next retry", async () => {
  host = installFakeHost({
    export_push_frame: () => {
      cancelled = true;
      return false;
    },
  });
  expect(await exportFrameStream(snapshot(1), sink(), "/v/out.mp4", {})).toBe("cancelled");
  expect(host.names().slice(-2)).toEqual(["export_push_frame", "export_cancel"]);
});

test("a push that fails cancels the host's session and fails the road with the host's text", async () => {
  host = installFakeHost({ export_push_frame: () => Promise.reject("ffmpeg pipe closed unexpectedly") });
  await expect(exportFrameStream(snapshot(1), sink(), "/v/out.mp4", {})).rejects.toBe(
    "ffmpeg pipe closed unexpectedly",
  );
  expect(host.names().slice(-1)).toEqual(["export_cancel"]);
});
