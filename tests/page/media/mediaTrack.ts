// A track record for tests: a 100 s song at the timeline's start, with the given fields.
import type { MediaTrack } from "../../../page/media/types";

export function mediaTrack(fields: Partial<MediaTrack>): MediaTrack {
  return {
    id: "track-1",
    name: "song.mp3",
    url: "blob:song",
    type: "audio",
    volume: 1,
    offset: 0,
    duration: 100,
    originalOffset: 0,
    originalDuration: 100,
    waveformData: null,
    isMuted: false,
    ...fields,
  };
}
