// The live karaoke preview in the centre pane.
import type { RefObject } from "react";

export interface KaraokePreviewProps {
  videoRef: RefObject<HTMLVideoElement | null>;
}

export function KaraokePreview(_props: KaraokePreviewProps) {
  return null;
}
