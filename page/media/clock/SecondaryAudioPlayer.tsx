// Hidden audio elements for the tracks that are not the master, following the clock.
import { useEffect, useRef } from "react";
import { type ProjectView, useProjectSelector, useProjectStore } from "../../frame/store/projectStore";
import type { ProjectState } from "../../frame/store/types";
import { playbackAddress } from "../playbackAddress";
import type { MediaTrack } from "../types";
import { forgetNotStarted, reportMediaElementError, reportUnplayableMedia } from "../unplayable";
import { alignSecondaryAudio, insideTrack } from "./secondaryAudio";
import { watchElementStall } from "./stallWatcher";
import { endedAtStart, watchElementStart, watchPlayedFrom } from "./startWatcher";

type ClockSelection = Pick<ProjectState, "currentTime" | "isPlaying" | "tracks">;

const selectClock = (s: ProjectState): ClockSelection => ({
  currentTime: s.currentTime,
  isPlaying: s.isPlaying,
  tracks: s.tracks,
});

const sameClock = (a: ClockSelection, b: ClockSelection) =>
  a.currentTime === b.currentTime && a.isPlaying === b.isPlaying && a.tracks === b.tracks;

export function SecondaryAudioPlayer({ track }: { track: MediaTrack }) {
  const ref = useRef<HTMLAudioElement>(null);
  const latest = useRef(track);
  latest.current = track;
  const { id, offset, originalOffset, duration, volume, isMuted } = track;

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    element.volume = isMuted ? 0 : volume;
    return useProjectStore.subscribe(
      selectClock,
      ({ currentTime, isPlaying, tracks }) => {
        const current = tracks.find((t) => t.id === id) ?? latest.current;
        alignSecondaryAudio(element, current, currentTime, isPlaying);
      },
      { equalityFn: sameClock },
    );
  }, [id, offset, originalOffset, duration, volume, isMuted]);

  // A press this track does not follow while the clock is inside it is told; the master keeps the clock.
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    return watchElementStart(element, {
      read: () => {
        const { isPlaying, currentTime, tracks } = useProjectStore.getState();
        const current = tracks.find((t) => t.id === id) ?? latest.current;
        return { pressed: isPlaying, due: isPlaying && insideTrack(current, currentTime) };
      },
      onFail: (reason) => reportUnplayableMedia(latest.current.name, reason),
      onStarted: () => forgetNotStarted(id),
    });
  }, [id]);

  // An element that ends where it began did not play the file: told, not taken for the file's end.
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const played = watchPlayedFrom(element);
    const ended = () => {
      const { name, originalDuration } = latest.current;
      if (endedAtStart(element, played, originalDuration))
        reportUnplayableMedia(name, { kind: "endedAtStart" });
    };
    element.addEventListener("ended", ended);
    return () => {
      element.removeEventListener("ended", ended);
      played.stop();
    };
  }, []);

  // Inside its range the element should be playing; one the engine left standing still is set going again.
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    return watchElementStall(element, () => {
      const { isPlaying, currentTime, tracks } = useProjectStore.getState();
      return isPlaying && insideTrack(tracks.find((t) => t.id === id) ?? latest.current, currentTime);
    });
  }, [id]);

  return (
    <audio
      ref={ref}
      src={playbackAddress(track.url)}
      preload="auto"
      hidden
      data-track-id={id}
      onError={(event) => reportMediaElementError(event.currentTarget)}
    />
  );
}

const selectSecondary = (s: ProjectView) => s.tracks.filter((t) => t.url !== s.mediaUrl);

export function SecondaryAudioPlayers() {
  const tracks = useProjectSelector(selectSecondary);
  return (
    <>
      {tracks.map((track) => (
        <SecondaryAudioPlayer key={track.id} track={track} />
      ))}
    </>
  );
}
