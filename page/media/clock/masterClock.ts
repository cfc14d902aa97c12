// The master media element as the timeline clock: the rules shared by the preview's frame loop, its
// element events and the seek signal. Timeline time t is file time t - originalOffset of the master.
import { useProjectStore } from "../../frame/store/projectStore";
import type { ProjectState } from "../../frame/store/types";
import type { MediaTrack } from "../types";

// The master's originalOffset (0 when no track plays mediaUrl).
export function masterOffset(state: Pick<ProjectState, "tracks" | "mediaUrl">): number {
  return playingTrack(state)?.originalOffset ?? 0;
}

// The track whose file the master element plays.
export function playingTrack(state: Pick<ProjectState, "tracks" | "mediaUrl">): MediaTrack | undefined {
  return state.tracks.find((track) => track.url === state.mediaUrl);
}

// Rewinds to the timeline's start: file time -m, the file position of timeline 0 after a start trim.
function rewind(element: HTMLMediaElement): void {
  const state = useProjectStore.getState();
  element.currentTime = -masterOffset(state);
  state.setCurrentTime(0);
}

// Volume follows the master track's mute and volume.
export function applyMasterLevel(element: HTMLMediaElement, master: MediaTrack): void {
  element.muted = master.isMuted;
  element.volume = master.isMuted ? 0 : master.volume;
}

// One animation frame while playing: the store follows the element; at the media end it rewinds and stops.
export function followMasterFrame(element: HTMLMediaElement): void {
  if (element.paused) return;
  const state = useProjectStore.getState();
  const time = element.currentTime + masterOffset(state);
  if (state.duration > 0 && time >= state.duration) {
    element.pause();
    state.setIsPlaying(false);
    rewind(element);
    return;
  }
  state.setCurrentTime(time);
}

// A time update while stopped (after a seek or a scrub).
export function followMasterTimeUpdate(element: HTMLMediaElement): void {
  const state = useProjectStore.getState();
  if (state.isPlaying) return;
  state.setCurrentTime(element.currentTime + masterOffset(state));
}

export function handleMasterMetadata(element: HTMLMediaElement): void {
  const video = element as HTMLVideoElement;
  const width = video.videoWidth ?? 0;
  const height = video.videoHeight ?? 0;
  useProjectStore.getState().setVideoAspect(width > 0 && height > 0 ? width / height : null);
}

export function handleMasterEnded(element: HTMLMediaElement): void {
  useProjectStore.getState().setIsPlaying(false);
  rewind(element);
}

// HAVE_METADATA: the element knows its file and can be placed in it.
const HAS_METADATA = 1;

/**
 * A new source leaves the master element paused at its start, even while a press stands (a track added,
 * replaced or removed while the song plays). It plays on from the clock's time once it knows its file: element
 * time = currentTime - m of the new master. Answers a function that stops waiting for the file.
 */
export function playOnWithNewSource(element: HTMLMediaElement): () => void {
  if (!useProjectStore.getState().isPlaying) return () => {};
  const playOn = () => {
    const state = useProjectStore.getState();
    element.currentTime = state.currentTime - masterOffset(state);
    // Paused meanwhile: placed, not played.
    if (state.isPlaying) element.play().catch((reason) => console.warn("Media play failed:", reason));
  };
  if (element.readyState >= HAS_METADATA) {
    playOn();
    return () => {};
  }
  element.addEventListener("loadedmetadata", playOn, { once: true });
  return () => element.removeEventListener("loadedmetadata", playOn);
}

let userSeeks = 0;

/** How many times the user has moved the playhead (every move goes through `seekMaster`). */
export const userSeekCount = (): number => userSeeks;

// Moves the element and the clock to a timeline time.
export function seekMaster(element: HTMLMediaElement | null, time: number): void {
  userSeeks++;
  const state = useProjectStore.getState();
  if (element) element.currentTime = time - masterOffset(state);
  state.setCurrentTime(time);
}
