// Background media for the export roads: the image and video loaders, seeking, and a decoder that hands
// out video frames in order without one seek per frame.
import { playbackAddress } from "../../media/playbackAddress";
import type { MediaType } from "../../media/types";
import type { BackgroundAssets } from "../../render/frame";
import type { StyleConfig } from "../../render/styleConfig";

export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("Failed to load background image"));
    image.src = url;
  });
}

/**
 * The engine's media pipeline sometimes never answers a load of a local file: no data, no error. A video that
 * has shown no first frame by then is given up on, so the export ends with an error instead of waiting for ever.
 */
export const VIDEO_LOAD_GIVE_UP_MS = 30_000;

/**
 * A local file's seek takes well under a second; one the engine has not answered by then never will be (the
 * same silence as an unanswered load), so the export ends with an error instead of waiting for ever.
 */
export const VIDEO_SEEK_GIVE_UP_MS = 15_000;

/** How often a seek that waits looks at the export's cancel flag. */
const SEEK_CANCEL_POLL_MS = 200;

// What went wrong with a loaded video: the element reports its error once, maybe between two seeks.
const videoFailures = new WeakMap<HTMLVideoElement, Error>();

function mediaErrorText(video: HTMLVideoElement): string {
  const error = video.error;
  if (!error) return "background video failed";
  return `background video failed: ${error.message || `media error ${error.code}`}`;
}

export function loadVideoElement(url: string): Promise<HTMLVideoElement> {
  return new Promise((resolve, reject) => {
    const video = document.createElement("video");
    const fail = () => {
      clearTimeout(giveUp);
      video.onloadeddata = video.onerror = null;
      video.removeAttribute("src");
      video.load();
      reject(new Error("Failed to load background video"));
    };
    const giveUp = setTimeout(fail, VIDEO_LOAD_GIVE_UP_MS);
    video.muted = true;
    video.preload = "auto";
    video.playsInline = true;
    video.onloadeddata = () => {
      clearTimeout(giveUp);
      // From here on an error is the export's failure, told to the next seek; the source stays, so that
      // the element still holds what it reported on.
      video.onloadeddata = null;
      video.onerror = () => videoFailures.set(video, new Error(mediaErrorText(video)));
      resolve(video);
    };
    video.onerror = fail;
    // In the desktop window the shell's copy on loopback, as the editor plays it (the engine reads large object
    // URLs wrong); asked with CORS, so the frames drawn from it can be read back.
    const address = playbackAddress(url);
    if (address !== url) video.crossOrigin = "anonymous";
    video.src = address;
  });
}

/**
 * Seeks the video to t (clamped to its duration). Rejects when the element reports an error, before or
 * during the seek, and when the seek is not answered within `VIDEO_SEEK_GIVE_UP_MS`; resolves early when
 * `isCancelled` answers true, so that a cancelled export need not wait for the seek.
 */
export function seekVideo(
  video: HTMLVideoElement,
  t: number,
  isCancelled: () => boolean = () => false,
): Promise<void> {
  const failure = videoFailures.get(video);
  if (failure) return Promise.reject(failure);
  const d = video.duration;
  const target = Number.isFinite(d) && d > 0 ? Math.min(t, d) : t;
  if (video.currentTime === target) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const end = (settle: () => void) => {
      clearTimeout(giveUp);
      clearInterval(cancelPoll);
      video.removeEventListener("seeked", onSeeked);
      video.removeEventListener("error", onError);
      settle();
    };
    const onSeeked = () => end(resolve);
    // Runs after the element's own error handler, which has recorded the failure.
    const onError = () => end(() => reject(videoFailures.get(video) ?? new Error(mediaErrorText(video))));
    const giveUp = setTimeout(
      () =>
        end(() =>
          reject(
            new Error(
              `background video did not answer a seek to ${target.toFixed(3)} s within ${VIDEO_SEEK_GIVE_UP_MS / 1000} s`,
            ),
          ),
        ),
      VIDEO_SEEK_GIVE_UP_MS,
    );
    const cancelPoll = setInterval(() => {
      if (isCancelled()) end(resolve);
    }, SEEK_CANCEL_POLL_MS);
    video.addEventListener("seeked", onSeeked);
    video.addEventListener("error", onError);
    video.currentTime = target;
  });
}

/** True when the background is the project's own video. */
export function usesVideoBackground(
  style: StyleConfig,
  mediaUrl: string | null,
  mediaType: MediaType | null,
): mediaUrl is string {
  return style.bgType === "video" && mediaType === "video" && !!mediaUrl;
}

export async function loadBackgroundAssets(
  style: StyleConfig,
  mediaUrl: string | null,
  mediaType: MediaType | null,
): Promise<BackgroundAssets> {
  const [bgImage, bgVideo] = await Promise.all([
    style.bgType === "image" && style.bgImage ? loadImage(style.bgImage) : null,
    usesVideoBackground(style, mediaUrl, mediaType) ? loadVideoElement(mediaUrl) : null,
  ]);
  return { bgImage, bgVideo };
}

type Drawable = HTMLCanvasElement | OffscreenCanvas;

export interface SequentialDecoder {
  width: number;
  height: number;
  /** The frame shown at t; requests must come with non-decreasing t. */
  getFrame(t: number): Promise<Drawable | null>;
  close(): void;
}

type MediaLibrary = typeof import("mediabunny");

// The containers the export reads itself; any other is left to the engine's video element.
function openInput(mb: MediaLibrary, url: string) {
  return new mb.Input({ formats: [mb.MP4, mb.QTFF, mb.MATROSKA, mb.WEBM], source: new mb.UrlSource(url) });
}

/**
 * The display size of the file's video, read from its container without decoding anything; null when the
 * container is not one the media library reads, or it holds no video.
 */
export async function readVideoSize(url: string): Promise<{ width: number; height: number } | null> {
  try {
    const input = openInput(await import("mediabunny"), url);
    try {
      const track = await input.getPrimaryVideoTrack();
      const width = track?.displayWidth ?? 0;
      const height = track?.displayHeight ?? 0;
      return width > 0 && height > 0 ? { width, height } : null;
    } finally {
      input.dispose();
    }
  } catch {
    return null;
  }
}

/** A decoder over the media library; null when the file holds no video it can decode. */
export async function openSequentialDecoder(url: string): Promise<SequentialDecoder | null> {
  let input: { dispose(): void } | null = null;
  try {
    const mb = await import("mediabunny");
    const opened = openInput(mb, url);
    input = opened;
    const track = await opened.getPrimaryVideoTrack();
    if (!track || !(await track.canDecode())) {
      opened.dispose();
      return null;
    }
    const frames = new mb.CanvasSink(track).canvases();
    type Frame = { canvas: Drawable; timestamp: number };
    const pull = async (): Promise<Frame | null> => {
      const step = await frames.next();
      return step.done ? null : step.value;
    };
    let current: Frame | null = null;
    let next = await pull();
    return {
      width: track.displayWidth,
      height: track.displayHeight,
      async getFrame(t) {
        while (next && next.timestamp <= t) {
          current = next;
          next = await pull();
        }
        return (current ?? next)?.canvas ?? null;
      },
      close() {
        void frames.return(undefined);
        opened.dispose();
      },
    };
  } catch (error) {
    console.warn("[export] sequential decode unavailable, falling back to seek:", error);
    input?.dispose();
    return null;
  }
}
