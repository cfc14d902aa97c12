// The desktop fallback road: every frame drawn by the renderer, read back and streamed to the host's encoder.
import { invokeCommand } from "../../frame/bridge";
import { encodeWav } from "../../media/wavFile";
import { type BackgroundAssets, renderFrame } from "../../render/frame";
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
import { evenPixels, nativeExportSize, resolveAspect } from "../frameSize";
import { makeCanvas } from "../sprites/buildSpritePlan";
import { mixdownTracks } from "./audioMix";
import {
  loadBackgroundAssets,
  openSequentialDecoder,
  type SequentialDecoder,
  seekVideo,
  usesVideoBackground,
} from "./backgroundMedia";

const RETRY_MS = 10;
const PROGRESS_EVERY = 10;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Milliseconds per phase, summed over all frames. */
export class PhaseTimers {
  decode = 0;
  draw = 0;
  readback = 0;
  ipc = 0;
  backpressure = 0;

  summary(frames: number): string {
    const per = (ms: number) => `${(frames > 0 ? ms / frames : 0).toFixed(1)}ms/frame`;
    return (
      `[export] phase breakdown (${frames} frames): decode ${per(this.decode)}, draw ${per(this.draw)}, ` +
      `readback ${per(this.readback)}, ipc ${per(this.ipc)}, encoder-wait ${per(this.backpressure)}`
    );
  }
}

export type SourceSize = { width: number; height: number; aspect: number };

/** Width, height and their ratio; null unless both are above 0. */
export function sourceSize(width: number, height: number): SourceSize | null {
  return width > 0 && height > 0 ? { width, height, aspect: width / height } : null;
}

export async function exportFrameStream(
  snapshot: ExportSnapshot,
  sink: ExportProgressSink,
  outputPath: string,
  options: VideoExportOptions,
): Promise<ExportOutcome> {
  const { lines, styleConfig: style, duration, mediaUrl, mediaType, songMeta } = snapshot;
  const trim = mainTrackTrim(snapshot);
  await waitForLyricFonts(style.fontFamily);
  let decoder: SequentialDecoder | null = null;
  try {
    const videoBg = usesVideoBackground(style, mediaUrl, mediaType);
    if (videoBg) {
      decoder = await openSequentialDecoder(mediaUrl);
      console.log(`[export] bg video source: ${decoder ? "sequential decoding" : "seek fallback"}`);
    }
    const assets: BackgroundAssets = decoder ? {} : await loadBackgroundAssets(style, mediaUrl, mediaType);
    // The size comes from what already holds the video: the decoder, or the element the road seeks.
    const source = decoder
      ? sourceSize(decoder.width, decoder.height)
      : assets.bgVideo
        ? sourceSize(assets.bgVideo.videoWidth, assets.bgVideo.videoHeight)
        : null;
    const aspect = resolveAspect(style, source?.aspect ?? null);
    const { width: W, height: H } = nativeExportSize(
      aspect,
      source?.width,
      source?.height,
      options.resolution,
    );
    const k = W / designWidth;
    const Hd = evenPixels(designHeightFor(aspect));

    const mix = await mixdownTracks(snapshot.tracks, duration);
    const audioPath = mix ? await invokeCommand<string>("export_write_audio", encodeWav(mix)) : null;

    const { ctx } = makeCanvas(W, H, { willReadFrequently: true }, "Canvas 2D context unavailable");

    await invokeCommand("export_start", { width: W, height: H, fps: EXPORT_FPS, audioPath, outputPath });
    try {
      return await streamFrames();
    } catch (error) {
      await invokeCommand("export_cancel").catch(() => {});
      throw error;
    }

    async function streamFrames(): Promise<ExportOutcome> {
      const timers = new PhaseTimers();
      const N = Math.ceil(duration * EXPORT_FPS);
      const cancel = async (): Promise<ExportOutcome> => {
        await invokeCommand("export_cancel");
        return "cancelled";
      };
      for (let p = 0; p < N; p++) {
        if (sink.isCancelled()) return cancel();
        const t = p / EXPORT_FPS;
        let mark = performance.now();
        if (decoder) assets.bgFrame = await decoder.getFrame(t - trim);
        else if (assets.bgVideo) await seekVideo(assets.bgVideo, t - trim, () => sink.isCancelled());
        // A seek ends early on a cancel: this frame is not drawn.
        if (sink.isCancelled()) return cancel();
        let now = performance.now();
        timers.decode += now - mark;
        mark = now;
        ctx.save();
        ctx.scale(k, k);
        renderFrame(ctx, lines, style, t, assets, Hd, songMeta);
        ctx.restore();
        now = performance.now();
        timers.draw += now - mark;
        mark = now;
        const bytes = ctx.getImageData(0, 0, W, H).data;
        now = performance.now();
        timers.readback += now - mark;
        mark = now;
        while (!(await invokeCommand<boolean>("export_push_frame", new Uint8Array(bytes.buffer)))) {
          now = performance.now();
          timers.ipc += now - mark;
          if (sink.isCancelled()) return cancel();
          await sleep(RETRY_MS);
          mark = performance.now();
          timers.backpressure += mark - now;
        }
        timers.ipc += performance.now() - mark;
        if (p % PROGRESS_EVERY === 0) sink.onProgress(Math.round((p / N) * 100));
      }
      // A cancel that came while the last frame was sought or handed over still wins: once told to finish,
      // the encoder keeps the file.
      if (sink.isCancelled()) return cancel();
      console.log(timers.summary(N));
      await invokeCommand("export_finish");
      return "done";
    }
  } finally {
    decoder?.close();
  }
}
