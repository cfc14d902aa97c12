// Without an offscreen canvas and without a 2D context on a document canvas, each export step that draws
// fails with its own text before it asks anything of the host.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { renderBackgroundPng } from "../../../page/export/controller/spriteRoad";
import type { ExportSnapshot } from "../../../page/export/exportTypes";
import { buildSpritePlan } from "../../../page/export/sprites/buildSpritePlan";
import { exportFrameStream } from "../../../page/export/stream/exportFrameStream";
import { line, style } from "../render/fixtures";
import { type FakeHost, installFakeHost } from "./fakeHost";

let host: FakeHost;

const snapshot: ExportSnapshot = {
  lines: [line(0.5, 2, { text: "ab", verse: true })],
  tracks: [],
  styleConfig: style({ countdownStyle: "none", introStyle: "none" }),
  duration: 0.1,
  mediaUrl: null,
  mediaType: null,
  songMeta: { title: "", composer: "", note: "" },
};

beforeEach(() => {
  expect(typeof OffscreenCanvas).toBe("undefined");
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  host = installFakeHost({ export_push_frame: () => true });
});

afterEach(() => host.remove());

test.each([
  [
    "the sprite planner",
    () =>
      buildSpritePlan({
        lines: snapshot.lines,
        style: snapshot.styleConfig,
        duration: 0.1,
        fps: 60,
        width: 1920,
        height: 1080,
      }),
    "OffscreenCanvas 2D context unavailable",
  ],
  [
    "the sprite road's background",
    () => renderBackgroundPng(snapshot, 1920, 1080),
    "OffscreenCanvas 2D context unavailable",
  ],
  [
    "the frame-streaming road",
    () => exportFrameStream(snapshot, { onProgress: () => {}, isCancelled: () => false }, "/v/out.mp4", {}),
    "Canvas 2D context unavailable",
  ],
])("%s", async (_name, step, text) => {
  await expect(step()).rejects.toThrow(new Error(text));
  expect(host.names()).toEqual([]);
});
