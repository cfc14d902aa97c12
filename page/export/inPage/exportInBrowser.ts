// The website's video export: frames drawn on a canvas, encoded to H.264 and AAC by the browser, muxed into
// an MP4 in memory and offered as a download.
import { type BackgroundAssets, drawBackground, renderFrame } from "../../render/frame";
import { designHeightFor, designWidth } from "../../render/scheduler";
import type { ExportProgressSink } from "../exportStore";
import {
  EXPORT_FPS,
  type ExportOutcome,
  type ExportSnapshot,
  mainTrackTrim,
  type VideoExportOptions,
} from "../exportTypes";
import { waitForLyricFonts } from "../fontsReady";
import { evenPixels, resolveAspect, webExportSize } from "../frameSize";
import { buildSpritePlan } from "../sprites/buildSpritePlan";
import { mixdownTracks } from "../stream/audioMix";
import {
  loadBackgroundAssets,
  openSequentialDecoder,
  type SequentialDecoder,
  seekVideo,
  usesVideoBackground,
} from "../stream/backgroundMedia";
import { AAC_BITRATE, ensureAacEncoder } from "./aacEncoder";
import { avcCodecString } from "./avcCodec";
import { downloadBlob } from "./downloadBlob";
import { createSpriteCompositor, type SpriteCompositor } from "./spriteCompositor";

const PROGRESS_EVERY = 10;

async function lyricCompositor(
  snapshot: ExportSnapshot,
  width: number,
  height: number,
): Promise<SpriteCompositor | null> {
  try {
    const plan = await buildSpritePlan({
      lines: snapshot.lines,
      style: snapshot.styleConfig,
      duration: snapshot.duration,
      fps: EXPORT_FPS,
      width,
      height,
      songMeta: snapshot.songMeta,
    });
    const compositor = await createSpriteCompositor(plan);
    console.log("[export] lyric rendering: sprite compositor");
    return compositor;
  } catch (error) {
    console.warn("[export] sprite compositor unavailable, falling back to immediate-mode rendering:", error);
    return null;
  }
}

export async function exportInBrowser(
  snapshot: ExportSnapshot,
  sink: ExportProgressSink,
  fileName: string,
  options: VideoExportOptions,
): Promise<ExportOutcome> {
  const { lines, styleConfig: style, duration, mediaUrl, mediaType, songMeta } = snapshot;
  const fps = EXPORT_FPS;
  const trim = mainTrackTrim(snapshot);
  const mb = await import("mediabunny");
  await waitForLyricFonts(style.fontFamily);

  let decoder: SequentialDecoder | null = null;
  let compositor: SpriteCompositor | null = null;
  try {
    if (usesVideoBackground(style, mediaUrl, mediaType)) {
      decoder = await openSequentialDecoder(mediaUrl);
      console.log(`[export] bg video source: ${decoder ? "sequential decoding" : "seek fallback"}`);
    }
    const assets: BackgroundAssets = decoder ? {} : await loadBackgroundAssets(style, mediaUrl, mediaType);

    const audio = await mixdownTracks(snapshot.tracks, duration);
    if (audio) await ensureAacEncoder();

    let mediaAspect: number | null = null;
    if (decoder && decoder.width > 0 && decoder.height > 0) mediaAspect = decoder.width / decoder.height;
    else if (assets.bgVideo && assets.bgVideo.videoWidth > 0 && assets.bgVideo.videoHeight > 0) {
      mediaAspect = assets.bgVideo.videoWidth / assets.bgVideo.videoHeight;
    }
    const aspect = resolveAspect(style, mediaAspect);
    const { width: W, height: H } = webExportSize(aspect, options.resolution);
    const codec = avcCodecString(W, H, fps);
    const quality = mb.QUALITY_HIGH;
    const canEncode = await mb.canEncodeVideo("avc", {
      width: W,
      height: H,
      bitrate: quality,
      fullCodecString: codec,
    });
    if (!canEncode) throw new Error(`Browser cannot encode ${codec} at ${W}x${H}`);
    console.log(`[export] web AVC: ${codec} ${W}x${H} @ ${fps}fps`);

    const k = W / designWidth;
    const Hd = evenPixels(designHeightFor(aspect));
    compositor = await lyricCompositor(snapshot, W, H);

    const canvas = document.createElement("canvas");
    canvas.width = W;
    canvas.height = H;
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("Canvas 2D context unavailable");

    const target = new mb.BufferTarget();
    const output = new mb.Output({ format: new mb.Mp4OutputFormat(), target });
    const video = new mb.CanvasSource(canvas, { codec: "avc", bitrate: quality, fullCodecString: codec });
    output.addVideoTrack(video, { frameRate: fps });
    const audioSource = audio ? new mb.AudioBufferSource({ codec: "aac", bitrate: AAC_BITRATE }) : null;
    if (audioSource) output.addAudioTrack(audioSource);

    try {
      await output.start();
      if (audio && audioSource) {
        await audioSource.add(audio);
        audioSource.close();
      }

      const N = Math.ceil(duration * fps);
      let inFlight: Promise<void> = Promise.resolve();
      const cancel = async (): Promise<ExportOutcome> => {
        await inFlight.catch(() => {});
        await output.cancel();
        return "cancelled";
      };
      let drawMs = 0;
      let waitMs = 0;
      for (let i = 0; i < N; i++) {
        if (sink.isCancelled()) return await cancel();
        const t = i / fps;
        let mark = performance.now();
        if (decoder) assets.bgFrame = await decoder.getFrame(t - trim);
        else if (assets.bgVideo) await seekVideo(assets.bgVideo, t - trim, () => sink.isCancelled());
        // A seek ends early on a cancel: this frame is not drawn.
        if (sink.isCancelled()) return await cancel();
        if (compositor) {
          drawBackground(ctx, style, assets, W, H);
          compositor.drawFrame(ctx, i);
        } else {
          ctx.save();
          ctx.scale(k, k);
          renderFrame(ctx, lines, style, t, assets, Hd, songMeta);
          ctx.restore();
        }
        let now = performance.now();
        drawMs += now - mark;
        mark = now;
        // One frame in flight: the canvas is captured when handed over, so the next one may be drawn.
        await inFlight;
        inFlight = video.add(t, 1 / fps);
        now = performance.now();
        waitMs += now - mark;
        if (i % PROGRESS_EVERY === 0) sink.onProgress(Math.round((i / N) * 100));
      }
      await inFlight;
      // A cancel that came while the last frame was sought or encoded still wins over finalizing the file.
      if (sink.isCancelled()) return await cancel();
      const per = (ms: number) => (N > 0 ? ms / N : 0).toFixed(1);
      console.log(`[export] ${N} frames: draw ${per(drawMs)}ms/frame, encoder wait ${per(waitMs)}ms/frame`);
      video.close();
      await output.finalize();
    } catch (error) {
      await output.cancel().catch(() => {});
      throw error;
    }
    if (!target.buffer) throw new Error("Muxer produced no output");
    downloadBlob(new Blob([target.buffer], { type: "video/mp4" }), fileName);
    return "done";
  } finally {
    decoder?.close();
    compositor?.dispose();
  }
}
