// Keeps a secondary track's audio element in step with the timeline clock.
import type { MediaTrack } from "../types";

// Drift tolerated before the element is re-seeked; below it, normal playback never stalls on seeks.
export const DRIFT_TOLERANCE_SEC = 0.1;

/** Whether the timeline time falls inside the track's audible window. */
export function insideTrack(track: MediaTrack, currentTime: number): boolean {
  const intoTrack = currentTime - track.offset;
  return intoTrack >= 0 && intoTrack < track.duration;
}

export function alignSecondaryAudio(
  element: HTMLMediaElement,
  track: MediaTrack,
  currentTime: number,
  isPlaying: boolean,
): void {
  element.volume = track.isMuted ? 0 : track.volume;
  const intoTrack = currentTime - track.offset;
  if (isPlaying && insideTrack(track, currentTime)) {
    const target = currentTime - track.originalOffset;
    if (Math.abs(element.currentTime - target) > DRIFT_TOLERANCE_SEC) element.currentTime = target;
    if (element.paused) element.play().catch((reason) => console.warn("Audio play failed:", reason));
    return;
  }
  if (!element.paused) element.pause();
  // Waiting before the track: park at its first audible position so it starts exactly on time.
  if (intoTrack < 0) {
    const start = track.offset - track.originalOffset;
    if (element.currentTime !== start) element.currentTime = start;
  }
}
