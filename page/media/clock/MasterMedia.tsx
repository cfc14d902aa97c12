// The master media element: the song's clock and, for a video master on a video background, the
// background itself. Always present while media is loaded; transparent when it is not the background.
import type { RefObject } from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import type { ProjectState } from "../../frame/store/types";
import { playbackAddress } from "../playbackAddress";
import { useMasterClock } from "./useMasterClock";

const selectShowsVideo = (s: ProjectState) => s.styleConfig.bgType === "video" && s.mediaType === "video";

export function MasterMedia({ mediaRef }: { mediaRef: RefObject<HTMLVideoElement | null> }) {
  const mediaUrl = useProjectStore((s) => s.mediaUrl);
  const showsVideo = useProjectStore(selectShowsVideo);
  const handlers = useMasterClock(mediaRef);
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
