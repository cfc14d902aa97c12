// Background media for the export roads: the image and video loaders, seeking, and a decoder that hands
// out video frames in order without one seek per frame.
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
      resolve(video);
    };
    video.onerror = fail;
    video.src = url;
  });
}

export function seekVideo(video: HTMLVideoElement, t: number): Promise<void> {
  const d = video.duration;
  const target = Number.isFinite(d) && d > 0 ? Math.min(t, d) : t;
  if (video.currentTime === target) return Promise.resolve();
  return new Promise((resolve) => {
    video.addEventListener("seeked", () => resolve(), { once: true });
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
