// The clock with media: the master element plays and the store follows it once per animation frame.
import { type RefObject, type SyntheticEvent, useEffect, useLayoutEffect, useMemo, useRef } from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import {
  forgetNotStarted,
  reportMediaElementError,
  reportUnplayableMedia,
  trackOfElement,
} from "../unplayable";
import {
  applyMasterLevel,
  followMasterFrame,
  followMasterTimeUpdate,
  handleMasterEnded,
  handleMasterMetadata,
  playingTrack,
  playOnWithNewSource,
} from "./masterClock";
import { watchElementStall } from "./stallWatcher";
import { endedAtStart, type PlayedFrom, watchElementStart, watchPlayedFrom } from "./startWatcher";

export interface MasterElementHandlers {
  onTimeUpdate: (event: SyntheticEvent<HTMLMediaElement>) => void;
  onLoadedMetadata: (event: SyntheticEvent<HTMLMediaElement>) => void;
  onEnded: (event: SyntheticEvent<HTMLMediaElement>) => void;
  onError: (event: SyntheticEvent<HTMLMediaElement>) => void;
}

// Installs the level and the frame loop; returns the handlers for the master element's events.
// `mediaUrl` is the track's URL the element is made with, null while there is no element.
export function useMasterClock(
  elementRef: RefObject<HTMLMediaElement | null>,
  mediaUrl: string | null,
): MasterElementHandlers {
  // A new record whenever the master track or any of its fields change.
  const master = useProjectStore(playingTrack);
  const isPlaying = useProjectStore((s) => s.isPlaying);
  // Where the element's last press or seek left it.
  const played = useRef<PlayedFrom | null>(null);

  // In the commit that makes the element: it is never there at another level than the master track's.
  useLayoutEffect(() => {
    const element = elementRef.current;
    if (element && master) applyMasterLevel(element, master);
  }, [elementRef, master, mediaUrl]);

  // The master changed while the song plays: the new source plays on from the clock's time.
  useEffect(() => {
    const element = elementRef.current;
    if (!element || !mediaUrl) return;
    return playOnWithNewSource(element);
  }, [elementRef, mediaUrl]);

  // A press the element does not follow (an error, or no progress at all for long) is told, and the play
  // button goes back to Play.
  useEffect(() => {
    const element = elementRef.current;
    if (!element || !mediaUrl) return;
    return watchElementStart(element, {
      read: () => {
        const { isPlaying: pressed } = useProjectStore.getState();
        return { pressed, due: pressed };
      },
      onFail: (reason) => {
        element.pause();
        useProjectStore.getState().setIsPlaying(false);
        const track = trackOfElement(element);
        if (track) reportUnplayableMedia(track.name, reason);
      },
      onStarted: () => {
        const track = trackOfElement(element);
        if (track) forgetNotStarted(track.id);
      },
    });
  }, [elementRef, mediaUrl]);

  useEffect(() => {
    const element = elementRef.current;
    if (!element) return;
    const watch = watchPlayedFrom(element);
    played.current = watch;
    return () => {
      watch.stop();
      played.current = null;
    };
  }, [elementRef, mediaUrl]);

  // An element that stood still while it should play is set going again.
  useEffect(() => {
    const element = elementRef.current;
    if (!element || !mediaUrl) return;
    return watchElementStall(element, () => useProjectStore.getState().isPlaying);
  }, [elementRef, mediaUrl]);

  useEffect(() => {
    if (!isPlaying) return;
    let frame = 0;
    const tick = () => {
      if (!useProjectStore.getState().isPlaying) return;
      const element = elementRef.current;
      if (element) followMasterFrame(element);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [elementRef, isPlaying]);

  return useMemo(
    () => ({
      onTimeUpdate: (event) => followMasterTimeUpdate(event.currentTarget),
      onLoadedMetadata: (event) => handleMasterMetadata(event.currentTarget),
      onEnded: (event) => {
        // An element that ends where it began did not play the file: the press is told like one that never
        // started, not taken for the song's end.
        const element = event.currentTarget;
        const track = trackOfElement(element);
        const failed = track !== undefined && endedAtStart(element, played.current, track.originalDuration);
        handleMasterEnded(element);
        if (failed) reportUnplayableMedia(track.name, { kind: "endedAtStart" });
      },
      onError: (event) => reportMediaElementError(event.currentTarget),
    }),
    [],
  );
}
