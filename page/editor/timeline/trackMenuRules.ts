// When the track menu's trim entries apply: at least 0.5 s of the track must remain.
import { TRIM_MARGIN_SEC } from "../../media/mediaSlice";
import type { MediaTrack } from "../../media/types";

type Window = Pick<MediaTrack, "offset" | "duration">;

export function canTrimStart(track: Window, cursor: number): boolean {
  return track.offset < cursor && cursor < track.offset + track.duration - TRIM_MARGIN_SEC;
}

export function canTrimEnd(track: Window, cursor: number): boolean {
  return track.offset + TRIM_MARGIN_SEC < cursor && cursor < track.offset + track.duration;
}
