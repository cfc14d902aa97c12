// Hooks of one preview lyric line: fit to width, outline filters, ink overflow and the clock-driven sweep.
import {
  type ReactNode,
  type RefObject,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import { useProjectStore } from "../../frame/store/projectStore";
import { applyUppercase, inkOverflow, measureContext, type SweepSegment, sweepPosition } from "../layout";
import { italicSlope } from "../linePasses";
import { applySweepClip } from "./previewRules";

const SHRINK_FLOOR = 0.6;

/**
 * A counter bumped whenever the document's fonts settle: when they report ready (armed again for each new
 * family) and after every finished font load, so widths measured with a fallback face are measured again.
 */
export function useFontsReady(fontFamily: string): number {
  const [fontsReady, setFontsReady] = useState(0);
  useEffect(() => {
    let alive = true;
    // The family is a dependency on purpose: each new family arms the wait again.
    void fontFamily;
    const bump = () => {
      if (alive) setFontsReady((n) => n + 1);
    };
    const fonts = document.fonts;
    fonts?.ready.then(bump);
    fonts?.addEventListener?.("loadingdone", bump);
    return () => {
      alive = false;
      fonts?.removeEventListener?.("loadingdone", bump);
    };
  }, [fontFamily]);
  return fontsReady;
}

/** What of a line's content changes its drawn width: each syllable's text and ruby. */
export function lineWidthKey(line: { syllables: readonly { text: string; ruby?: string }[] }): string {
  return line.syllables.map((s) => `${s.text}\u0001${s.ruby ?? ""}`).join("\u0002");
}

/**
 * The font size (CSS px) that fits the line element into `availableWidth`, down to 0.6 of `basePx`. The
 * italic lean counts toward the width. Changes of 0.5 px or less are not stored. `extra` carries whatever
 * else changes the measured width (weight, letter case); the fit runs again when it changes.
 */
export function useFitFontPx(
  elementRef: RefObject<HTMLElement | null>,
  basePx: number,
  availableWidth: number,
  line: { id: string; syllables: readonly { text: string; ruby?: string }[] },
  fontFamily: string,
  italic: boolean,
  extra?: unknown,
): { fontPx: number; fontsReady: number } {
  const [fontPx, setFontPx] = useState(basePx);
  const fontsReady = useFontsReady(fontFamily);
  const pxRef = useRef(fontPx);
  pxRef.current = fontPx;
  const content = lineWidthKey(line);

  useLayoutEffect(() => {
    const el = elementRef.current;
    if (!el || !(basePx > 0)) return;
    const current = pxRef.current > 0 ? pxRef.current : basePx;
    const natural = (el.scrollWidth * basePx) / current + (italic ? basePx * italicSlope : 0);
    const factor =
      availableWidth > 0 && natural > availableWidth ? Math.max(SHRINK_FLOOR, availableWidth / natural) : 1;
    const next = basePx * factor;
    if (Math.abs(next - pxRef.current) > 0.5) {
      pxRef.current = next;
      setFontPx(next);
    }
  }, [basePx, availableWidth, line.id, content, fontFamily, italic, fontsReady, extra]);

  return { fontPx, fontsReady };
}

/** A shadow in CSS pixels: offset, blur (as a canvas shadow's blur) and colour. */
export interface ShadowSpec {
  dx: number;
  dy: number;
  blur: number;
  color: string;
}

// The shadow of the glyphs themselves (not of the thickened outline), under the outline, as the canvas
// casts it from the text it fills before stroking.
function shadowPrimitives(shadow: ShadowSpec | undefined): ReactNode {
  if (!shadow) return null;
  return (
    <>
      <feGaussianBlur in="SourceAlpha" stdDeviation={shadow.blur / 2} result="shadowBlur" />
      <feOffset in="shadowBlur" dx={shadow.dx} dy={shadow.dy} result="shadowOffset" />
      <feFlood floodColor={shadow.color} result="shadowColour" />
      <feComposite in="shadowColour" in2="shadowOffset" operator="in" result="shadow" />
    </>
  );
}

function outlinePrimitives(radius: number, shadow: ShadowSpec | undefined): ReactNode {
  const dilate = (
    <feMorphology in="SourceGraphic" operator="dilate" radius={Math.max(radius, 0.01)} result="outline" />
  );
  if (!shadow) return dilate;
  return (
    <>
      {shadowPrimitives(shadow)}
      {dilate}
      <feMerge>
        <feMergeNode in="shadow" />
        <feMergeNode in="outline" />
      </feMerge>
    </>
  );
}

/**
 * A hidden SVG with the dilation filters that thicken a text copy into its outline, and with `shadow` the
 * glyphs' shadow under it.
 */
export function useStrokeFilters(
  radius: number,
  rubyRadius?: number,
  shadow?: ShadowSpec,
): { baseFilterId: string; rubyFilterId: string; defs: ReactNode } {
  const id = useId().replace(/[^A-Za-z0-9]/g, "");
  const baseFilterId = `rstroke-b-${id}`;
  const rubyFilterId = `rstroke-r-${id}`;
  const defs = (
    <svg
      aria-hidden="true"
      width={0}
      height={0}
      style={{ position: "absolute", width: 0, height: 0, overflow: "hidden" }}
    >
      <defs>
        <filter
          id={baseFilterId}
          x="-100%"
          y="-100%"
          width="300%"
          height="300%"
          colorInterpolationFilters="sRGB"
        >
          {outlinePrimitives(radius, shadow)}
        </filter>
        {rubyRadius !== undefined && (
          <filter
            id={rubyFilterId}
            x="-150%"
            y="-150%"
            width="400%"
            height="400%"
            colorInterpolationFilters="sRGB"
          >
            {outlinePrimitives(rubyRadius, shadow)}
          </filter>
        )}
      </defs>
    </svg>
  );
  return { baseFilterId, rubyFilterId, defs };
}

/** How far the first and last syllables' ink reaches outside the line's box; {0, 0} without a measuring context. */
export function useInkOverflow(
  firstText: string,
  lastText: string,
  px: number,
  fontFamily: string,
  bold: boolean,
  uppercase: boolean,
): { left: number; right: number } {
  return useMemo(() => {
    const ctx = measureContext();
    if (!ctx || !(px > 0)) return { left: 0, right: 0 };
    return {
      left: inkOverflow(ctx, applyUppercase(firstText, uppercase), px, fontFamily, bold).left,
      right: inkOverflow(ctx, applyUppercase(lastText, uppercase), px, fontFamily, bold).right,
    };
  }, [firstText, lastText, px, fontFamily, bold, uppercase]);
}

export interface SweepClipOptions {
  segmentsRef: RefObject<SweepSegment[]>;
  totalWidthRef: RefObject<number>;
  overlayRef: RefObject<HTMLElement | null>;
  enabled: boolean;
  measureVersion: number;
  strokeWidth: number;
  leftInkOverflow: number;
  rightInkOverflow: number;
  shadowPadX?: number;
  shadowPadY?: number;
  featherPx?: number;
}

const selectCurrentTime = (s: { currentTime: number }) => s.currentTime;

/** Moves the overlay's clip with the clock: one clip and one mask write per tick, no re-render. */
export function useSweepClip({
  segmentsRef,
  totalWidthRef,
  overlayRef,
  enabled,
  measureVersion,
  strokeWidth,
  leftInkOverflow,
  rightInkOverflow,
  shadowPadX = 0,
  shadowPadY = 0,
  featherPx = 0,
}: SweepClipOptions): void {
  useLayoutEffect(() => {
    const el = overlayRef.current;
    if (!enabled || !el) return;
    let lastX = Number.NaN;
    let lastTotal = Number.NaN;
    const apply = (t: number) => {
      const total = totalWidthRef.current ?? 0;
      const x = sweepPosition(t, segmentsRef.current ?? [], total);
      if (x === lastX && total === lastTotal) return;
      lastX = x;
      lastTotal = total;
      applySweepClip(
        el,
        x,
        total,
        strokeWidth,
        leftInkOverflow,
        rightInkOverflow,
        shadowPadX,
        shadowPadY,
        featherPx,
      );
    };
    apply(useProjectStore.getState().currentTime);
    return useProjectStore.subscribe(selectCurrentTime, apply);
  }, [
    overlayRef,
    segmentsRef,
    totalWidthRef,
    enabled,
    measureVersion,
    strokeWidth,
    leftInkOverflow,
    rightInkOverflow,
    shadowPadX,
    shadowPadY,
    featherPx,
  ]);
}
