// Measures a media file's length by loading its metadata into a detached element.

export type MediaKind = "video" | "audio";

// The length given to a file whose length cannot be read.
export const FALLBACK_DURATION_SEC = 180;

/** The length of the media at `address` (the address its track's elements play), or the fallback. */
export function probeMediaDuration(address: string, kind: MediaKind): Promise<number> {
  return new Promise((resolve) => {
    const element = document.createElement(kind);
    const finish = (seconds: number) => {
      element.onloadedmetadata = null;
      element.onerror = null;
      // Ends the element's load now rather than whenever it is collected.
      element.removeAttribute("src");
      element.load();
      resolve(seconds);
    };
    element.preload = "metadata";
    // A live stream reports an infinite length, which no timeline can hold.
    element.onloadedmetadata = () =>
      finish(
        Number.isFinite(element.duration) && element.duration > 0 ? element.duration : FALLBACK_DURATION_SEC,
      );
    element.onerror = () => finish(FALLBACK_DURATION_SEC);
    element.src = address;
  });
}
