import { useEffect, useState } from "react";

/**
 * The file a track's media element loads: a new one only once the page has drawn the frame that shows its track
 * (until then the one before, if any). The window's engine builds an element's media pipeline (plugins loaded, the
 * sound output opened) on the page's own thread as soon as the element gets an address; in the same task as the new
 * track, that work and the track's own drawing made one long stall of the page, where now they are two short ones.
 */
export function useUrlAfterPaint(mediaUrl: string | null): string | null {
  const [loaded, setLoaded] = useState<string | null>(null);
  useEffect(() => {
    if (mediaUrl === null) {
      setLoaded(null);
      return;
    }
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setLoaded(mediaUrl));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [mediaUrl]);
  return mediaUrl === null ? null : loaded;
}
