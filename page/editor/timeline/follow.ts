// The auto-follow of the playhead during playback: wait for it ("hold"), glide towards it ("ease"), or
// keep it centred ("locked").
import { clampScroll } from "./zoom";

export type FollowMode = "hold" | "locked" | "ease";

// A clock change larger than this (or backwards) is a jump, after which the mode is chosen again.
export const FOLLOW_JUMP_SEC = 0.25;

export function followState(px: number, scroll: number, half: number): FollowMode {
  const d = px - scroll;
  if (d < half - 2) return "hold";
  if (d > half + 2) return "ease";
  return "locked";
}

export interface FollowInput {
  px: number;
  scroll: number;
  half: number;
  max: number;
  dt: number;
  zoom: number;
}

// One clock change while playing: the next mode and scroll position.
export function followStep(mode: FollowMode, input: FollowInput): { mode: FollowMode; scroll: number } {
  const { px, scroll, half, max, dt, zoom } = input;
  const target = clampScroll(px - half, max);
  if (mode === "hold") {
    if (px - scroll >= half) return { mode: "locked", scroll: target };
    return { mode, scroll: clampScroll(scroll, max) };
  }
  if (mode === "ease") {
    const gap = target - scroll;
    const size = Math.abs(gap);
    if (size < 1.5) return { mode: "locked", scroll: target };
    const step = Math.min(size, Math.max(0.8, Math.min(2.5, 0.06 * size)));
    return { mode, scroll: clampScroll(scroll + dt * zoom + Math.sign(gap) * step, max) };
  }
  return { mode, scroll: target };
}

// While locked and the centre is reachable, the playhead sits exactly in the middle of the view.
export function playheadLeft(
  mode: FollowMode,
  px: number,
  scroll: number,
  half: number,
  max: number,
): number {
  if (mode === "locked" && px - half >= 0 && px - half <= max) return scroll + half;
  return px;
}
