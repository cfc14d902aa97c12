// Measures a media file's length by loading its metadata into a detached element.

export type MediaKind = "video" | "audio";

// The length given to a file whose length cannot be read.
export const FALLBACK_DURATION_SEC = 180;

export function probeMediaDuration(file: File, kind: MediaKind): Promise<number> {
  return new Promise((resolve) => {
    const element = document.createElement(kind);
    const url = URL.createObjectURL(file);
    const finish = (seconds: number) => {
      element.onloadedmetadata = null;
      element.onerror = null;
      URL.revokeObjectURL(url);
      resolve(seconds);
    };
    element.preload = "metadata";
    // A live stream reports an infinite length, which no timeline can hold.
    element.onloadedmetadata = () =>
      finish(
        Number.isFinite(element.duration) && element.duration > 0 ? element.duration : FALLBACK_DURATION_SEC,
      );
    element.onerror = () => finish(FALLBACK_DURATION_SEC);
    element.src = url;
  });
}
