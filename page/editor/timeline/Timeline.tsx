// The timeline pane: tracks with their waveforms, the syllable lane and the playhead.
import type { RefObject } from "react";

export interface TimelineProps {
  audioRef: RefObject<HTMLVideoElement | null>;
  height: number;
}

export function Timeline(_props: TimelineProps) {
  return null;
}
