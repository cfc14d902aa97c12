// The sprite plan: every lyric line, translation, countdown and intro card of a song as a bitmap box
// rendered once, plus per-frame channels that say whether, where, how far swept and how opaque it shows.

import type { LyricsLine } from "../../editor/lyrics/types";
import type { FittedLine, SweepSegment } from "../../render/layout";
import type { StyleConfig } from "../../render/styleConfig";

/** Channel values of `state`. */
export const SPRITE_HIDDEN = 0;
export const SPRITE_IDLE = 1;
export const SPRITE_SWEPT = 2;

/** Four arrays of one entry per video frame. */
export interface SpriteChannels {
  /** 0 hidden, 1 idle bitmap, 2 base bitmap with the active bitmap cut at the sweep. */
  state: Uint8Array;
  /** Top edge of the bitmap in output pixels (not rounded). */
  y: Float32Array;
  /** Sweep fill in output pixels from the text's left edge. */
  fillX: Float32Array;
  /** Opacity 0..255; 0 skips the sprite. */
  alpha: Uint8Array;
}

/** One sprite; field names as the host reads them. */
export interface PlannedSprite {
  /** Left edge in output pixels, fixed for the whole video; may be negative. */
  x: number;
  bmpWidth: number;
  bmpHeight: number;
  /** Pixels from the bitmap's left edge to the text's left edge (0 for countdown and intro). */
  padPx: number;
  sweepFeatherPx: number;
  /** −tan 12° for italic text, else 0. */
  italicSkew: number;
  idlePng: Uint8Array | null;
  basePng: Uint8Array | null;
  activePng: Uint8Array | null;
  channels: SpriteChannels;
}

export interface SpritePlan {
  width: number;
  height: number;
  fps: number;
  totalFrames: number;
  /** In drawing order: later sprites over earlier ones. */
  sprites: PlannedSprite[];
}

/** The bitmap box of one lyric line, in design units. */
export interface SpriteGeometry {
  measured: FittedLine;
  /** Left edge of the text. */
  originX: number;
  boxLeft: number;
  boxWidth: number;
  boxHeight: number;
  verticalPad: number;
  pad: number;
  segments: SweepSegment[];
}

/** The bitmap box of a translation shown with its line. */
export interface CompanionGeometry {
  line: LyricsLine;
  styleConfig: StyleConfig;
  /** Vertical distance from the main line's centre. */
  centerOffsetPx: number;
  geo: SpriteGeometry;
}

/** What the host is told about one sprite before its upload (field order as the host reads it). */
export interface SpriteMetaWire {
  x: number;
  bmpWidth: number;
  bmpHeight: number;
  padPx: number;
  sweepFeatherPx: number;
  italicSkew: number;
  idleLen: number;
  baseLen: number;
  activeLen: number;
}

export function emptyChannels(frames: number): SpriteChannels {
  return {
    state: new Uint8Array(frames),
    y: new Float32Array(frames),
    fillX: new Float32Array(frames),
    alpha: new Uint8Array(frames),
  };
}
