// The preview's pure rules: the sweep's clip and mask, segment scaling, row alignment and the drag arithmetic.
import type { SweepSegment } from "../layout";

/** The overlay's clip before anything is sung: nothing shows. */
export const CLIP_NOTHING = "inset(-50% 100% -50% 0)";

export interface SweepClipStyle {
  clipPath: string;
  /** The mask image, or "none". */
  mask: string;
  /** Where the mask starts and how wide it is, in CSS pixels from the element's left edge. */
  maskPosition: string;
  maskSize: string;
}

/**
 * The sung part of a line of width `total` swept to x: a clip rectangle that reaches past the ink, the outline
 * (`sw` wide) and the shadow padding (`px`, `py`) on the sung side, and while the line is part-sung a mask
 * that fades out over the last `f` pixels before the cut (never starting left of the line). A finished line
 * shows whole. The mask starts L pixels left of the element so the outline and ink left of it stay visible.
 */
export function sweepClipStyle(
  x: number,
  total: number,
  sw: number,
  li: number,
  ri: number,
  px: number,
  py: number,
  f: number,
): SweepClipStyle {
  const L = sw / 2 + li + px;
  const R = sw / 2 + ri + px;
  const full = x >= total - 0.5;
  const right = full ? -R : total - x;
  const left = x > 0 ? -L : 0;
  const vertical = `calc(-50% - ${py}px)`;
  const clipPath = `inset(${vertical} ${right}px ${vertical} ${left}px)`;
  if (!(x > 0) || full) return { clipPath, mask: "none", maskPosition: "0px 0px", maskSize: "auto" };
  const solid = L + Math.max(0, x - f);
  const mask = `linear-gradient(to right, #000 0px, #000 ${solid}px, transparent ${L + x}px)`;
  return { clipPath, mask, maskPosition: `${-L}px 0px`, maskSize: `${L + total + R}px 100%` };
}

/** Writes the sweep's clip and mask to the overlay element (both the standard and the prefixed mask). */
export function applySweepClip(
  el: HTMLElement,
  x: number,
  total: number,
  strokeWidth: number,
  leftInk: number,
  rightInk: number,
  padX: number,
  padY: number,
  feather: number,
): void {
  const s = sweepClipStyle(x, total, strokeWidth, leftInk, rightInk, padX, padY, feather);
  const st = el.style;
  st.clipPath = s.clipPath;
  st.setProperty("-webkit-clip-path", s.clipPath);
  for (const prefix of ["", "-webkit-"]) {
    st.setProperty(`${prefix}mask-image`, s.mask);
    st.setProperty(`${prefix}mask-position`, s.maskPosition);
    st.setProperty(`${prefix}mask-size`, s.maskSize);
    st.setProperty(`${prefix}mask-repeat`, "repeat-y");
  }
  st.setProperty("mask-clip", "no-clip");
  st.setProperty("-webkit-mask-clip", "no-clip");
}

/** Segments measured on a line `fromWidth` wide, stretched to one `toWidth` wide; none when fromWidth <= 0. */
export function scaleSegments(
  segments: readonly SweepSegment[],
  fromWidth: number,
  toWidth: number,
): SweepSegment[] {
  if (!(fromWidth > 0)) return [];
  const k = toWidth / fromWidth;
  return segments.map((seg) => ({ ...seg, xStart: seg.xStart * k, xEnd: seg.xEnd * k }));
}

/** The flex and text alignment classes of a row. */
export function alignmentClasses(align: string): string {
  if (align === "left") return "justify-start text-left";
  if (align === "right") return "justify-end text-right";
  return "justify-center text-center";
}

/** A row's side padding in CSS pixels: none when centred, else the frame's 120-unit margin. */
export function edgePad(align: string, s: number): number {
  return align === "center" ? 0 : 120 * s;
}

const round2 = (v: number) => Math.round(v * 100) / 100;

/** The offsets after dragging (dx, dy) CSS pixels on a stage of scale s and design height H (percent, 2 decimals). */
export function draggedOffsets(
  start: { x: number; y: number },
  dx: number,
  dy: number,
  s: number,
  H: number,
): { x: number; y: number } {
  return { x: round2(start.x + (dx / (1280 * s)) * 100), y: round2(start.y + (dy / (H * s)) * 100) };
}

/** Whether a dragged rectangle reaches outside the stage. */
export function rectOutside(
  rect: { left: number; top: number; width: number; height: number },
  size: { width: number; height: number },
): boolean {
  return (
    rect.left < 0 ||
    rect.top < 0 ||
    rect.left + rect.width > size.width ||
    rect.top + rect.height > size.height
  );
}
