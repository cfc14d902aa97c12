// The clock without media: advances the timeline by the frame interval, scaled by the playback rate.
import { useEffect } from "react";
import { useProjectStore } from "../../frame/store/projectStore";

export function useFreeClock(isPlaying: boolean, hasMedia: boolean, endTime: number): void {
  useEffect(() => {
    if (!isPlaying || hasMedia) return;
    const store = useProjectStore;
    if (endTime <= 0) {
      store.getState().setIsPlaying(false);
      return;
    }
    let previous = performance.now();
    let frame = 0;
    const tick = (now: number) => {
      const state = store.getState();
      if (!state.isPlaying) return;
      const next = state.currentTime + ((now - previous) / 1000) * state.playbackRate;
      previous = now;
      if (next >= endTime) {
        state.setCurrentTime(0);
        state.setIsPlaying(false);
        return;
      }
      state.setCurrentTime(next);
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [isPlaying, hasMedia, endTime]);
}
