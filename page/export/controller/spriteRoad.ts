// The native sprite road: the page plans the sprites and uploads them with the background and the mixed
// audio; the host composites and encodes, reporting through events.
import { invokeCommand, listenEvent, type UnlistenFn } from "../../frame/bridge";
import { HAND_OVER_CHUNK_BYTES } from "../../media/playbackAddress";
import { encodeWav } from "../../media/wavFile";
import { drawBackground } from "../../render/frame";
import type { ExportProgressSink } from "../exportStore";
import {
  EXPORT_FPS,
  type ExportOutcome,
  type ExportSnapshot,
  mainTrackTrim,
  type VideoExportOptions,
} from "../exportTypes";
import { type FrameSize, nativeExportSize, resolveAspect } from "../frameSize";
import { buildSpritePlan, encodeCanvasPng, makeCanvas } from "../sprites/buildSpritePlan";
import type { PlannedSprite, SpriteMetaWire, SpritePlan } from "../sprites/types";
import { mixdownTracks } from "../stream/audioMix";
import { loadImage, loadVideoElement, readVideoSize, usesVideoBackground } from "../stream/backgroundMedia";
import { type SourceSize, sourceSize } from "../stream/exportFrameStream";

// Small, as the media hand-over's chunks: the window's own thread takes each slice in whole.
export const TEMP_SLICE_BYTES = HAND_OVER_CHUNK_BYTES;
const CANCEL_POLL_MS = 200;

/**
 * The source video's size and aspect, when the background is the project's video and it has one. The size is
 * read from the container; a video element is loaded for it only when the container is not one we read, since
 * the engine now and then leaves such a load unanswered.
 */
async function videoSourceSize(snapshot: ExportSnapshot): Promise<SourceSize | null> {
  if (!usesVideoBackground(snapshot.styleConfig, snapshot.mediaUrl, snapshot.mediaType)) return null;
  const read = await readVideoSize(snapshot.mediaUrl);
  if (read) return sourceSize(read.width, read.height);
  const video = await loadVideoElement(snapshot.mediaUrl);
  const { videoWidth: width, videoHeight: height } = video;
  video.removeAttribute("src");
  video.load();
  return sourceSize(width, height);
}

export async function spriteExportSize(
  snapshot: ExportSnapshot,
  options: VideoExportOptions,
): Promise<FrameSize> {
  const source = await videoSourceSize(snapshot);
  const aspect = resolveAspect(snapshot.styleConfig, source?.aspect ?? null);
  return nativeExportSize(aspect, source?.width, source?.height, options.resolution);
}

/** Sends the data to a host temporary file in slices; answers the file's path on the host. */
export async function uploadTempFile(name: string, data: Blob | Uint8Array): Promise<string> {
  await invokeCommand("export_temp_open", { name });
  const size = data instanceof Blob ? data.size : data.length;
  for (let offset = 0; offset < size; offset += TEMP_SLICE_BYTES) {
    const end = offset + TEMP_SLICE_BYTES;
    const slice =
      data instanceof Blob
        ? new Uint8Array(await data.slice(offset, end).arrayBuffer())
        : data.subarray(offset, end);
    await invokeCommand("export_temp_chunk", slice);
  }
  return invokeCommand<string>("export_temp_close");
}

/** The style's background at the output size, brightness included, as PNG bytes. */
export async function renderBackgroundPng(
  snapshot: ExportSnapshot,
  width: number,
  height: number,
): Promise<Uint8Array> {
  const style = snapshot.styleConfig;
  const { canvas, ctx } = makeCanvas(width, height);
  const bgImage = style.bgType === "image" && style.bgImage ? await loadImage(style.bgImage) : null;
  drawBackground(ctx, style, { bgImage, bgVideo: null }, width, height);
  return encodeCanvasPng(canvas);
}

export function spriteMetaWire(sprite: PlannedSprite): SpriteMetaWire {
  return {
    x: sprite.x,
    bmpWidth: sprite.bmpWidth,
    bmpHeight: sprite.bmpHeight,
    padPx: sprite.padPx,
    sweepFeatherPx: sprite.sweepFeatherPx,
    italicSkew: sprite.italicSkew,
    idleLen: sprite.idlePng?.length ?? 0,
    baseLen: sprite.basePng?.length ?? 0,
    activeLen: sprite.activePng?.length ?? 0,
  };
}

/** The upload body: the three PNGs (missing ones empty), state, y, fillX (little-endian floats), alpha. */
export function spriteUploadBody(sprite: PlannedSprite): Uint8Array {
  const { state, y, fillX, alpha } = sprite.channels;
  const pngs = [sprite.idlePng, sprite.basePng, sprite.activePng].map((png) => png ?? new Uint8Array(0));
  const n = state.length;
  const head = pngs.reduce((sum, png) => sum + png.length, 0);
  const body = new Uint8Array(head + 10 * n);
  const view = new DataView(body.buffer);
  let at = 0;
  for (const png of pngs) {
    body.set(png, at);
    at += png.length;
  }
  body.set(state, at);
  at += n;
  for (const channel of [y, fillX]) {
    for (let f = 0; f < n; f++) view.setFloat32(at + 4 * f, channel[f], true);
    at += 4 * n;
  }
  body.set(alpha, at);
  return body;
}

export async function uploadSprites(plan: SpritePlan): Promise<void> {
  for (const sprite of plan.sprites) await invokeCommand("sprite_export_upload", spriteUploadBody(sprite));
}

/** Starts the host's job and waits for its one final event. */
export async function runSpriteExport(sink: ExportProgressSink): Promise<ExportOutcome> {
  const unlisten: UnlistenFn[] = [];
  let poll: ReturnType<typeof setInterval> | undefined;
  let settle: { resolve: (o: ExportOutcome) => void; reject: (e: Error) => void } | undefined;
  const outcome = new Promise<ExportOutcome>((resolve, reject) => {
    settle = { resolve, reject };
  });
  const done = settle as NonNullable<typeof settle>;
  // An error event may arrive before the run command answers; it is awaited below.
  outcome.catch(() => {});
  try {
    // Every subscription that was made is released below, also when another one failed.
    const subscribed = await Promise.allSettled([
      listenEvent<number>("export://progress", (e) =>
        sink.onProgress(Math.round(10 + (e.payload * 90) / 100)),
      ),
      listenEvent("export://done", () => done.resolve("done")),
      listenEvent("export://cancelled", () => done.resolve("cancelled")),
      listenEvent<string>("export://error", (e) => done.reject(new Error(String(e.payload)))),
    ]);
    for (const s of subscribed) if (s.status === "fulfilled") unlisten.push(s.value);
    const refused = subscribed.find((s) => s.status === "rejected");
    if (refused) throw refused.reason;
    poll = setInterval(() => {
      if (!sink.isCancelled()) return;
      clearInterval(poll);
      void invokeCommand("sprite_export_cancel").catch(() => {});
    }, CANCEL_POLL_MS);
    await invokeCommand("sprite_export_run");
    return await outcome;
  } finally {
    clearInterval(poll);
    await Promise.all(unlisten.map((stop) => stop().catch(() => {})));
  }
}

export async function exportSpritePipeline(
  snapshot: ExportSnapshot,
  sink: ExportProgressSink,
  outputPath: string,
  options: VideoExportOptions,
): Promise<ExportOutcome> {
  const { lines, styleConfig: style, duration, mediaUrl, mediaType, songMeta } = snapshot;
  const trim = mainTrackTrim(snapshot);
  const alpha = Boolean(options.alpha);
  const { width, height } = await spriteExportSize(snapshot, options);
  console.log(`[export] sprite pipeline: ${width}x${height} @ ${EXPORT_FPS}fps${alpha ? " (alpha)" : ""}`);
  const plan = await buildSpritePlan({ lines, style, duration, fps: EXPORT_FPS, width, height, songMeta });
  sink.onProgress(3);
  if (sink.isCancelled()) return "cancelled";

  let bgVideoPath: string | null = null;
  let bgImagePath: string | null = null;
  if (!alpha) {
    if (usesVideoBackground(style, mediaUrl, mediaType)) {
      const response = await fetch(mediaUrl);
      if (!response.ok) throw new Error(`Failed to read the background video: ${response.status}`);
      bgVideoPath = await uploadTempFile("bg_video.bin", await response.blob());
    } else {
      bgImagePath = await uploadTempFile("bg.png", await renderBackgroundPng(snapshot, width, height));
    }
    sink.onProgress(6);
    if (sink.isCancelled()) return "cancelled";
  }

  const mix = await mixdownTracks(snapshot.tracks, duration);
  const audioPath = mix ? await uploadTempFile("audio.wav", encodeWav(mix)) : null;
  if (sink.isCancelled()) return "cancelled";

  await invokeCommand("sprite_export_begin", {
    args: {
      width: plan.width,
      height: plan.height,
      fps: EXPORT_FPS,
      totalFrames: plan.totalFrames,
      sprites: plan.sprites.map(spriteMetaWire),
      bgVideoPath,
      bgImagePath,
      bgBrightness: style.bgBrightness / 100,
      bgTrimStartSec: -trim,
      audioPath,
      outputPath,
      alpha,
      alphaCodec: options.alphaCodec ?? null,
    },
  });
  await uploadSprites(plan);
  sink.onProgress(10);
  if (sink.isCancelled()) {
    await invokeCommand("sprite_export_cancel");
    return "cancelled";
  }
  return runSpriteExport(sink);
}
