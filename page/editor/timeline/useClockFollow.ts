// What moves with the clock, written straight to the page: the playhead, the auto-follow scroll, the
// active block and the growing open block. Nothing here re-renders the pane.
import { type RefObject, useEffect, useRef } from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import { FOLLOW_JUMP_SEC, type FollowMode, followState, followStep, playheadLeft } from "./follow";
import { findActiveBlock } from "./laneGeometry";

interface LaneBlocks {
  closed: { start: number; end: number; element: HTMLElement }[];
  open: { start: number; element: HTMLElement }[];
}

// The lane's blocks in line and syllable order, read from the attributes the lane gives them.
function readBlocks(lane: HTMLElement | null): LaneBlocks {
  const blocks: LaneBlocks = { closed: [], open: [] };
  if (!lane) return blocks;
  for (const element of lane.querySelectorAll<HTMLElement>("[data-syl]")) {
    if (element.dataset.openStart !== undefined) {
      blocks.open.push({ start: Number(element.dataset.openStart), element });
    } else if (element.dataset.start !== undefined) {
      blocks.closed.push({ start: Number(element.dataset.start), end: Number(element.dataset.end), element });
    }
  }
  return blocks;
}

export function useClockFollow(args: {
  scrollRef: RefObject<HTMLDivElement | null>;
  playheadRef: RefObject<HTMLDivElement | null>;
  laneRef: RefObject<HTMLDivElement | null>;
  zoom: number;
  // Changes whenever the lane's blocks may have changed (lines, zoom, rows).
  laneVersion: unknown;
}): void {
  const { scrollRef, playheadRef, laneRef, zoom, laneVersion } = args;
  // The follow mode and the clock it last saw outlive the lane's renders: only the start of playback and a
  // clock jump choose the mode again, never a stamp, a drag or a zoom.
  const follow = useRef<{ mode: FollowMode; previous: number } | null>(null);

  useEffect(() => {
    // Read after the lane has rendered; laneVersion marks every change of its blocks.
    void laneVersion;
    const blocks = readBlocks(laneRef.current);
    follow.current ??= { mode: "locked", previous: useProjectStore.getState().currentTime };
    const followed = follow.current;
    let active = -1;

    const geometry = () => {
      const scroller = scrollRef.current;
      if (!scroller) return null;
      return {
        scroller,
        half: scroller.clientWidth / 2,
        max: Math.max(0, scroller.scrollWidth - scroller.clientWidth),
      };
    };

    const markActive = (t: number) => {
      const found = findActiveBlock(blocks.closed, t, active);
      if (found === active) return;
      if (active >= 0) blocks.closed[active]?.element.removeAttribute("data-active");
      if (found >= 0) blocks.closed[found].element.setAttribute("data-active", "");
      active = found;
    };

    // Reads the layout first and writes after, so that a tick never forces a second layout.
    const onTime = (t: number) => {
      const state = useProjectStore.getState();
      const px = t * zoom;
      const playhead = playheadRef.current;
      let left = px;
      if (state.isPlaying) {
        const view = geometry();
        if (view) {
          const scroll = view.scroller.scrollLeft;
          const dt = t - followed.previous;
          if (dt < 0 || dt > FOLLOW_JUMP_SEC) followed.mode = followState(px, scroll, view.half);
          const next = followStep(followed.mode, { px, scroll, half: view.half, max: view.max, dt, zoom });
          followed.mode = next.mode;
          if (scroll !== next.scroll) view.scroller.scrollLeft = next.scroll;
          left = playheadLeft(followed.mode, px, next.scroll, view.half, view.max);
        }
      }
      followed.previous = t;
      if (playhead) playhead.style.left = `${left}px`;
      markActive(t);
      if (state.isRecording) {
        for (const open of blocks.open)
          open.element.style.width = `${Math.max(2, (t - open.start) * zoom)}px`;
      }
    };

    const onPlaying = (isPlaying: boolean) => {
      if (!isPlaying) return;
      const view = geometry();
      const t = useProjectStore.getState().currentTime;
      followed.previous = t;
      if (view) followed.mode = followState(t * zoom, view.scroller.scrollLeft, view.half);
    };

    onTime(useProjectStore.getState().currentTime);
    const stopTime = useProjectStore.subscribe((s) => s.currentTime, onTime);
    const stopPlaying = useProjectStore.subscribe((s) => s.isPlaying, onPlaying);
    return () => {
      stopTime();
      stopPlaying();
      if (active >= 0) blocks.closed[active]?.element.removeAttribute("data-active");
    };
  }, [scrollRef, playheadRef, laneRef, zoom, laneVersion]);
}
