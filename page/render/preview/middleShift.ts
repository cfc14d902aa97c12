// Puts the text of a preview element on the row where the frame renderer draws the same text.
import { type CSSProperties, type RefObject, useLayoutEffect, useState } from "react";
import { baselineBelowMiddle, measureContext } from "../layout";

/** A zero-size box at the end of an element's text: its top edge lies on the text's alphabetic baseline. */
export const BASELINE_MARKER: CSSProperties = { display: "inline-block", width: 0, height: 0 };

/** The vertical scale of the element's own transform (the countdown's pulse), 1 without one. */
function verticalScale(el: HTMLElement): number {
  const transform = getComputedStyle(el).transform;
  return transform && transform !== "none" ? new DOMMatrixReadOnly(transform).d : 1;
}

/**
 * The vertical move (CSS px, down positive) that puts the text of an element where the frame renderer
 * draws it in `font` (the canvas font at the element's size). The canvas centres a line, and the countdown's
 * digits, on the "middle" baseline, taken from the face's em box; the page centres the element's line box,
 * built from the face's line metrics (and grown by any ruby), so for many faces the text would sit a few
 * pixels off. `markerRef` is a BASELINE_MARKER in the element's text. It is measured again after each layout
 * that `content` (the text) or the font can change.
 */
export function useMiddleShift(
  elementRef: RefObject<HTMLElement | null>,
  markerRef: RefObject<HTMLElement | null>,
  font: string,
  fontsReady: number,
  content: string,
): number {
  const [shift, setShift] = useState(0);
  useLayoutEffect(() => {
    const el = elementRef.current;
    const marker = markerRef.current;
    const ctx = measureContext();
    if (!el || !marker || !ctx) return;
    const canvasDrop = baselineBelowMiddle(ctx, font);
    const scale = verticalScale(el);
    if (canvasDrop === null || !(scale > 0)) return;
    // The move shifts the element and its text alike, so this reads the same before and after it. A scale
    // on the element scales the distance read on the screen: it is taken back out.
    const box = el.getBoundingClientRect();
    const pageDrop = (marker.getBoundingClientRect().top - (box.top + box.height / 2)) / scale;
    const next = canvasDrop - pageDrop;
    setShift((prev) => (Math.abs(next - prev) > 0.01 ? next : prev));
  }, [elementRef, markerRef, font, fontsReady, content]);
  return shift;
}
