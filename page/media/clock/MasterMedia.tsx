// The master media element: the song's clock and, for a video master on a video background, the
// background itself. Always present while media is loaded; transparent when it is not the background.
import { type RefObject, useEffect, useState } from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import type { ProjectState } from "../../frame/store/types";
import { playbackAddress } from "../playbackAddress";
import { useMasterClock } from "./useMasterClock";

const selectShowsVideo = (s: ProjectState) => s.styleConfig.bgType === "video" && s.mediaType === "video";

// The element is made a painted frame after the song's track first shows: making it builds the engine's playback
// pipeline on the page's thread, and in the frame that draws the new track too that frame stood still for longer.
// A song replacing another plays in the element that is there at once.
function useAfterFirstPaint(url: string | null): string | null {
  const [made, setMade] = useState(false);
  useEffect(() => {
    if (url === null) {
      setMade(false);
      return;
    }
    if (made) return;
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setMade(true));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [url, made]);
  return made ? url : null;
}

export function MasterMedia({ mediaRef }: { mediaRef: RefObject<HTMLVideoElement | null> }) {
  const mediaUrl = useAfterFirstPaint(useProjectStore((s) => s.mediaUrl));
  const showsVideo = useProjectStore(selectShowsVideo);
  const handlers = useMasterClock(mediaRef, mediaUrl);
  if (!mediaUrl) return null;
  return (
    <video
      ref={mediaRef}
      src={playbackAddress(mediaUrl)}
      preload="auto"
      playsInline
      data-testid="master-media"
      className="pointer-events-none absolute inset-0 h-full w-full object-cover"
      style={{ opacity: showsVideo ? 1 : 0 }}
      {...handlers}
    />
  );
}
