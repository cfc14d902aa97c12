// The timeline pane: tracks with their waveforms, the syllable lane and the playhead.
import {
  type MouseEvent as ReactMouseEvent,
  type RefObject,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
} from "react";
import { type ProjectView, useProjectSelector, useProjectStore } from "../../frame/store/projectStore";
import { seekMaster } from "../../media/clock/masterClock";
import { useSeekSignal } from "../../media/clock/useSeekSignal";
import { DeleteLinesDialog } from "./DeleteLinesDialog";
import { laneHeight, lineGroups } from "./laneGeometry";
import { SelectionMarquee, SyllableBlocks, type SyllableLaneHandlers } from "./SyllableBlocks";
import { SyllableEditModal } from "./SyllableEditModal";
import { TimeGrid } from "./TimeGrid";
import { EMPTY_SLOT_HEIGHT_PX, type TimelineSlot, TimelineSlotHeaders } from "./TimelineSlotHeaders";
import { TRACK_LANE_HEIGHT_PX, TrackLane } from "./TrackLane";
import { timelineDuration } from "./timelineDuration";
import { useClockFollow } from "./useClockFollow";
import { useLineSelection } from "./useLineSelection";
import { useMultiLineDrag } from "./useMultiLineDrag";
import { useScrollFrame } from "./useScrollFrame";
import { useTimelineDrag } from "./useTimelineDrag";
import { scrollAfterZoom, scrollToCentre, wheelZoom } from "./zoom";

export interface TimelineProps {
  audioRef: RefObject<HTMLVideoElement | null>;
  height: number;
}

const selectTimeline = (s: ProjectView) => ({
  lines: s.lines,
  mediaDuration: s.duration,
  tracks: s.tracks,
  layoutMode: s.styleConfig.layoutMode,
  currentLineIndex: s.currentLineIndex,
  syncMode: s.syncMode,
});

export function Timeline({ audioRef, height }: TimelineProps) {
  const view = useProjectSelector(selectTimeline);
  const drag = useTimelineDrag();
  const { zoom, scrollRef, contentRef, playheadRef, guideRef, laneRef, containerWidth, containerHeight } =
    drag;
  const rootRef = useRef<HTMLDivElement | null>(null);
  const headerRef = useRef<HTMLDivElement | null>(null);

  const rowCount = view.layoutMode === "two-rows" || view.layoutMode === "multi-rows" ? 2 : 1;
  const duration = timelineDuration(view.lines, view.mediaDuration, view.tracks.length > 0);
  const durationRef = useRef(duration);
  durationRef.current = duration;
  const totalWidth = Math.max(containerWidth, duration * zoom);
  const slots: TimelineSlot[] = (["video", "audio"] as const).map((kind) => {
    const track = view.tracks.find((t) => t.type === kind) ?? null;
    return { kind, track, height: track ? TRACK_LANE_HEIGHT_PX : EMPTY_SLOT_HEIGHT_PX };
  });
  const slotsHeight = slots.reduce((sum, slot) => sum + slot.height, 0);
  const lyricsHeight = Math.max(laneHeight(rowCount), containerHeight - slotsHeight);
  const firstRuler = slots.find((slot) => slot.track)?.kind;
  const groups = useMemo(() => lineGroups(view.lines), [view.lines]);

  const selection = useLineSelection({ laneRef, rootRef, lines: view.lines, zoom, rowCount });
  const { handleLineDragStart } = useMultiLineDrag({
    zoom,
    selectedLines: selection.selectedLines,
    allowOverlap: rowCount === 2,
    laneRef,
    handleGroupDrag: drag.handleGroupDrag,
    showDragGuide: drag.showDragGuide,
    hideDragGuide: drag.hideDragGuide,
  });
  const handlers: SyllableLaneHandlers = useMemo(
    () => ({
      handleBlockDrag: drag.handleBlockDrag,
      handleBlockMoveDrag: drag.handleBlockMoveDrag,
      handleBoundaryDrag: drag.handleBoundaryDrag,
      handleEditClick: drag.handleEditClick,
      handleLineDragStart,
      selectLine: selection.selectLine,
      setCurrentLine: (l: number) => useProjectStore.getState().setCurrentLineIndex(l),
    }),
    [
      drag.handleBlockDrag,
      drag.handleBlockMoveDrag,
      drag.handleBoundaryDrag,
      drag.handleEditClick,
      handleLineDragStart,
      selection.selectLine,
    ],
  );

  // A new value whenever the lane's blocks may have changed.
  const hasContent = duration > 0;
  const laneVersion = useMemo(
    () => ({ lines: view.lines, rowCount, hasContent, syncMode: view.syncMode }),
    [view.lines, rowCount, hasContent, view.syncMode],
  );
  useClockFollow({ scrollRef, playheadRef, laneRef, zoom, laneVersion });

  // Seeking: the pointer's place on the content, clamped to the timeline.
  const seekTo = useCallback(
    (clientX: number) => {
      const content = contentRef.current;
      if (!content) return;
      const left = content.getBoundingClientRect().left;
      const time = Math.min(Math.max((clientX - left) / drag.zoomRef.current, 0), durationRef.current);
      seekMaster(audioRef.current, time);
    },
    [audioRef, contentRef, drag.zoomRef],
  );

  const onSeekPress = useCallback(
    (event: ReactMouseEvent) => {
      if (event.button !== 0 || durationRef.current <= 0) return;
      seekTo(event.clientX);
      const onMove = (e: MouseEvent) => seekTo(e.clientX);
      const onUp = () => {
        window.removeEventListener("mousemove", onMove);
        window.removeEventListener("mouseup", onUp);
      };
      window.addEventListener("mousemove", onMove);
      window.addEventListener("mouseup", onUp);
    },
    [seekTo],
  );

  // "mirolune:seek": the element and the clock move there, and the time is centred in the view.
  useSeekSignal(audioRef, (time) => {
    const scroller = scrollRef.current;
    if (!scroller) return;
    scroller.scrollLeft = scrollToCentre(
      time,
      zoom,
      scroller.clientWidth,
      scroller.scrollWidth - scroller.clientWidth,
    );
  });

  // Ctrl+wheel zooms around the playhead; a plain vertical wheel scrolls sideways.
  const pendingScroll = useRef<{ time: number; zoom: number; scroll: number } | null>(null);
  useEffect(() => {
    const scroller = scrollRef.current;
    if (!scroller) return;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey) {
        event.preventDefault();
        const current = drag.zoomRef.current;
        const next = wheelZoom(current, event.deltaY);
        if (next === null) return;
        pendingScroll.current = {
          time: useProjectStore.getState().currentTime,
          zoom: current,
          scroll: scroller.scrollLeft,
        };
        drag.setZoom(next);
      } else if (event.deltaY !== 0) {
        event.preventDefault();
        scroller.scrollLeft += event.deltaY;
      }
    };
    scroller.addEventListener("wheel", onWheel, { passive: false });
    return () => scroller.removeEventListener("wheel", onWheel);
  }, [scrollRef, drag.zoomRef, drag.setZoom]);

  useLayoutEffect(() => {
    const pending = pendingScroll.current;
    const scroller = scrollRef.current;
    if (!pending || !scroller) return;
    pendingScroll.current = null;
    scroller.scrollLeft = scrollAfterZoom(
      pending.time,
      pending.zoom,
      pending.scroll,
      zoom,
      scroller.scrollWidth - scroller.clientWidth,
    );
  }, [zoom, scrollRef]);

  // The header column scrolls vertically with the body, once per display frame.
  useScrollFrame(scrollRef, (scroller) => {
    if (headerRef.current) headerRef.current.scrollTop = scroller.scrollTop;
  });

  // Holding Ctrl over the timeline holds playback, for a Ctrl+wheel zoom or a fine drag.
  const pointerInside = useRef(false);
  useEffect(() => {
    let paused = false;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Control" || event.repeat || !pointerInside.current) return;
      const state = useProjectStore.getState();
      if (!state.isPlaying) return;
      audioRef.current?.pause();
      state.setIsPlaying(false);
      paused = true;
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key !== "Control" || !paused) return;
      paused = false;
      audioRef.current?.play()?.catch((reason) => console.warn("Media play failed:", reason));
      useProjectStore.getState().setIsPlaying(true);
    };
    // With the focus gone the release may never arrive: a later one must not restart playback. Nor may it
    // once playback has been started again by other means.
    const onBlur = () => {
      paused = false;
    };
    const stopPlaying = useProjectStore.subscribe(
      (s) => s.isPlaying,
      (isPlaying) => {
        if (isPlaying) paused = false;
      },
    );
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("keyup", onKeyUp);
      window.removeEventListener("blur", onBlur);
      stopPlaying();
    };
  }, [audioRef]);

  const hasTrack = slots.some((slot) => slot.track);
  return (
    <div ref={rootRef} className="flex bg-blackout" style={{ height }} data-timeline="">
      <TimelineSlotHeaders
        ref={headerRef}
        slots={slots}
        lyricsHeight={lyricsHeight}
        lineCount={view.lines.length}
      />
      <div
        ref={scrollRef}
        className="relative min-w-0 flex-1 overflow-auto"
        data-timeline-scroll=""
        onMouseEnter={() => {
          pointerInside.current = true;
        }}
        onMouseLeave={() => {
          pointerInside.current = false;
        }}
      >
        <div
          ref={contentRef}
          className="relative"
          style={{ width: totalWidth, minHeight: "100%" }}
          data-timeline-content=""
        >
          <TimeGrid duration={duration} zoom={zoom} totalWidth={totalWidth} />
          {slots.map((slot) =>
            slot.track ? (
              <TrackLane
                key={slot.kind}
                track={slot.track}
                duration={duration}
                zoom={zoom}
                containerWidth={containerWidth}
                totalWidth={totalWidth}
                showRuler={slot.kind === firstRuler}
                scrollRef={scrollRef}
                onSeekPress={onSeekPress}
              />
            ) : (
              <div
                key={slot.kind}
                data-empty-band={slot.kind}
                className="border-graphite-light border-b bg-graphite-deep/40"
                style={{ height: EMPTY_SLOT_HEIGHT_PX, width: totalWidth }}
                onMouseDown={hasTrack ? undefined : onSeekPress}
              />
            ),
          )}
          <div
            ref={laneRef}
            data-syllable-lane=""
            className="relative"
            style={{ height: lyricsHeight, width: totalWidth }}
            onMouseDown={selection.onLaneMouseDown}
            onMouseEnter={selection.onLaneMouseEnter}
            onMouseLeave={selection.onLaneMouseLeave}
          >
            {duration > 0 && (
              <SyllableBlocks
                lines={view.lines}
                groups={groups}
                zoom={zoom}
                rowCount={rowCount}
                selectedLines={selection.selectedLines}
                currentLineIndex={view.currentLineIndex}
                syncMode={view.syncMode}
                handlers={handlers}
              />
            )}
            <SelectionMarquee marqueeRef={selection.marqueeRef} />
          </div>
          <div
            ref={guideRef}
            className="pointer-events-none absolute inset-y-0 z-30 hidden bg-neon-glow/15"
            data-drag-guide=""
          />
          <div
            ref={playheadRef}
            data-playhead=""
            className="absolute bottom-0 z-40 w-0.5 cursor-ew-resize bg-neon-glow"
            style={{ top: 7, left: 0 }}
            onMouseDown={(event) => {
              event.preventDefault();
              event.stopPropagation();
              onSeekPress(event);
            }}
            onContextMenu={(event) => {
              event.preventDefault();
              event.stopPropagation();
            }}
          >
            <div className="-left-1.5 -top-1.5 absolute h-3.5 w-3.5 rounded-full bg-neon-glow" />
          </div>
        </div>
      </div>
      <DeleteLinesDialog
        open={selection.confirmOpen}
        lineCount={selection.selectedLines.size}
        onCancel={selection.cancelDelete}
        onConfirm={selection.confirmDelete}
      />
      <SyllableEditModal
        editingSyl={drag.editingSyl}
        setEditingSyl={drag.setEditingSyl}
        handleSaveEdit={drag.handleSaveEdit}
      />
    </div>
  );
}
