// One lyric line of the preview, drawn with page elements the way the frame renderer draws it on a canvas:
// an outline copy (a dilated text copy) under the fill, a dim idle look, and the sung part as a second copy
// in the active colours revealed by a clip and a feathered mask that follow the clock without re-rendering.
import {
  type CSSProperties,
  type ReactNode,
  type RefObject,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from "react";
import type { LyricsLine, Syllable } from "../../editor/lyrics/types";
import {
  applyUppercase,
  buildSweepSegments,
  companionOffset,
  cssFontFamily,
  fitLineCached,
  lyricFont,
  measureContext,
  resolveBilingual,
  type SweepSegment,
  translationScaleOf,
} from "../layout";
import { capStrokeWidth, rubyStrokeWidth, shadowPadding, shadowVector } from "../linePasses";
import { featherPx, type StyleConfig } from "../styleConfig";
import {
  lineWidthKey,
  type ShadowSpec,
  useFitFontPx,
  useFontsReady,
  useInkOverflow,
  useStrokeFilters,
  useSweepClip,
} from "./lineHooks";
import { BASELINE_MARKER, useMiddleShift } from "./middleShift";
import { CLIP_NOTHING, scaleSegments } from "./previewRules";

export interface StrokeSpec {
  color: string;
  filterId: string;
  rubyFilterId: string;
}

/**
 * The common styling of a line element at a size of `px` CSS pixels, its text moved down by `shiftPx` onto
 * the row as the frame renderer places it (`useMiddleShift`); the move leaves the element's layout box alone.
 */
export function lineTextStyle(style: StyleConfig, px: number, shiftPx: number): CSSProperties {
  return {
    position: "relative",
    top: shiftPx !== 0 ? shiftPx : undefined,
    display: "inline-block",
    flex: "none",
    fontFamily: cssFontFamily(style.fontFamily),
    fontSize: `${px}px`,
    lineHeight: 1.2,
    fontWeight: style.bold ? 700 : 400,
    whiteSpace: "nowrap",
    transform: style.italic ? "skewX(-12deg)" : undefined,
    // The canvas leans the line about its middle baseline, which the move put at the layout box's centre.
    transformOrigin: style.italic && shiftPx !== 0 ? `50% calc(50% - ${shiftPx}px)` : undefined,
  };
}

/** A layer's shadow in CSS pixels; none without a visible shadow (blur and offset both 0). */
function shadowSpec(
  color: string,
  blur: number,
  direction: number,
  offset: number,
  s: number,
): ShadowSpec | undefined {
  if (!(blur > 0 || offset > 0)) return undefined;
  const { dx, dy } = shadowVector(direction, offset);
  return { dx: dx * s, dy: dy * s, blur: blur * s, color };
}

const copyStyle: CSSProperties = { position: "absolute", inset: 0, pointerEvents: "none" };

export interface SyllableTextProps {
  syllable: Syllable;
  stroke?: StrokeSpec;
  uppercase: boolean;
}

/** One syllable: its text (with its ruby above it), or with `stroke` its outline copy. */
export function SyllableText({ syllable, stroke, uppercase }: SyllableTextProps) {
  const text = applyUppercase(syllable.text, uppercase);
  const outline = (filterId: string): CSSProperties | undefined =>
    stroke
      ? { color: stroke.color, WebkitTextFillColor: stroke.color, filter: `url(#${filterId})` }
      : undefined;
  if (!syllable.ruby) return <span style={outline(stroke?.filterId ?? "")}>{text}</span>;
  return (
    <ruby>
      <span style={outline(stroke?.filterId ?? "")}>{text}</span>
      <rt style={{ fontSize: "50%", lineHeight: 1, ...outline(stroke?.rubyFilterId ?? "") }}>
        {syllable.ruby}
      </rt>
    </ruby>
  );
}

const SEPARATOR_STYLE: CSSProperties = { whiteSpace: "pre" };

/** Renders a line's syllables; with `capture` the syllable elements are kept for measuring. */
export function useSyllableRenderer(
  line: LyricsLine,
  uppercase: boolean,
  elementsRef: RefObject<(HTMLElement | null)[]>,
): (capture: boolean, stroke?: StrokeSpec) => ReactNode {
  return useCallback(
    (capture: boolean, stroke?: StrokeSpec) =>
      line.syllables.map((syl, i) => (
        <span key={syl.id}>
          {i > 0 && <span style={SEPARATOR_STYLE}> </span>}
          <span
            ref={
              capture
                ? (el) => {
                    elementsRef.current[i] = el;
                  }
                : undefined
            }
          >
            <SyllableText syllable={syl} stroke={stroke} uppercase={uppercase} />
          </span>
        </span>
      )),
    [line, uppercase, elementsRef],
  );
}

export interface SweepLayersProps {
  overlayRef: RefObject<HTMLDivElement | null>;
  baselineRef: RefObject<HTMLSpanElement | null>;
  styleConfig: StyleConfig;
  idleStrokeWidth: number;
  activeStrokeWidth: number;
  idleFilterDefs: ReactNode;
  activeFilterDefs: ReactNode;
  idleStroke: StrokeSpec;
  activeStroke: StrokeSpec;
  renderWords: (capture: boolean, stroke?: StrokeSpec) => ReactNode;
}

/** The base look (idle outline, fill colour) under the clipped overlay in the active colours. */
export function SweepLayers({
  overlayRef,
  baselineRef,
  styleConfig: s,
  idleStrokeWidth,
  activeStrokeWidth,
  idleFilterDefs,
  activeFilterDefs,
  idleStroke,
  activeStroke,
  renderWords,
}: SweepLayersProps) {
  return (
    <>
      <div data-preview-el="lyric-active-base" style={{ position: "relative" }}>
        {idleStrokeWidth > 0 && idleFilterDefs}
        {idleStrokeWidth > 0 && (
          <div data-preview-el="lyric-active-base-stroke" aria-hidden="true" style={copyStyle}>
            {renderWords(false, idleStroke)}
          </div>
        )}
        <div data-preview-el="lyric-active-base-fill" style={{ position: "relative", color: s.fillColor }}>
          {renderWords(true)}
          <span ref={baselineRef} style={BASELINE_MARKER} />
        </div>
      </div>
      <div
        ref={overlayRef}
        data-preview-el="lyric-active-overlay"
        aria-hidden="true"
        style={{ ...copyStyle, clipPath: CLIP_NOTHING }}
      >
        {activeStrokeWidth > 0 && activeFilterDefs}
        {activeStrokeWidth > 0 && (
          <div data-preview-el="lyric-active-overlay-stroke" style={copyStyle}>
            {renderWords(false, activeStroke)}
          </div>
        )}
        <div
          data-preview-el="lyric-active-overlay-fill"
          style={{ position: "relative", color: s.activeColor }}
        >
          {renderWords(false)}
        </div>
      </div>
    </>
  );
}

// Outline widths in CSS px at the fitted size: the outline follows the shrink-to-fit factor.
function outlineWidths(style: StyleConfig, s: number, px: number): { active: number; idle: number } {
  const base = style.fontSize * s;
  const ratio = base > 0 ? px / base : 1;
  return {
    active: capStrokeWidth(style.strokeWidth * s * ratio, px),
    idle: capStrokeWidth(style.idleStrokeWidth * s * ratio, px),
  };
}

function idleShadow(style: StyleConfig, s: number) {
  return shadowSpec(
    style.idleShadowColor,
    style.idleShadowBlur,
    style.idleShadowDirection,
    style.idleShadowOffset,
    s,
  );
}

function activeShadow(style: StyleConfig, s: number) {
  return shadowSpec(style.shadowColor, style.shadowBlur, style.shadowDirection, style.shadowOffset, s);
}

// The fit's other inputs that change a line's measured width: weight and letter case (and which look the
// line has, so switching between idle and active measures again).
const fitExtra = (style: StyleConfig, active: boolean) => `${style.bold}|${style.uppercase}|${active}`;

export interface ActiveLyricLineProps {
  line: LyricsLine;
  scale: number;
  styleConfig: StyleConfig;
  availableWidth: number;
  lineRef?: RefObject<HTMLDivElement | null>;
}

/** Reads each syllable's {left, right} relative to the line element, the italic shear left out. */
function measureSyllables(lineEl: HTMLElement, elements: readonly (HTMLElement | null)[], count: number) {
  const saved = lineEl.style.transform;
  if (saved) lineEl.style.transform = "none";
  const origin = lineEl.getBoundingClientRect();
  const boxes = [];
  for (let i = 0; i < count; i++) {
    const r = elements[i]?.getBoundingClientRect();
    boxes.push(
      r
        ? { left: r.left - origin.left, right: r.right - origin.left, baseWidth: r.width }
        : { left: 0, right: 0, baseWidth: 0 },
    );
  }
  if (saved) lineEl.style.transform = saved;
  return { boxes, totalWidth: origin.width };
}

export function ActiveLyricLine({
  line,
  scale: s,
  styleConfig: style,
  availableWidth,
  lineRef,
}: ActiveLyricLineProps) {
  const ownRef = useRef<HTMLDivElement | null>(null);
  const elRef = lineRef ?? ownRef;
  const overlayRef = useRef<HTMLDivElement | null>(null);
  const baselineRef = useRef<HTMLSpanElement | null>(null);
  const syllableEls = useRef<(HTMLElement | null)[]>([]);
  const segmentsRef = useRef<SweepSegment[]>([]);
  const totalWidthRef = useRef(0);
  const [measureVersion, setMeasureVersion] = useState(0);

  const basePx = style.fontSize * s;
  const { fontPx: px, fontsReady } = useFitFontPx(
    elRef,
    basePx,
    availableWidth,
    line,
    style.fontFamily,
    style.italic,
    fitExtra(style, true),
  );
  const font = lyricFont(px, style.fontFamily, style.bold);
  const shift = useMiddleShift(elRef, baselineRef, font, fontsReady, lineWidthKey(line));
  const widths = outlineWidths(style, s, px);
  const activeF = useStrokeFilters(
    widths.active / 2,
    rubyStrokeWidth(widths.active, px) / 2,
    activeShadow(style, s),
  );
  const idleF = useStrokeFilters(widths.idle / 2, rubyStrokeWidth(widths.idle, px) / 2, idleShadow(style, s));
  const n = line.syllables.length;
  const ink = useInkOverflow(
    line.syllables[0]?.text ?? "",
    line.syllables[n - 1]?.text ?? "",
    px,
    style.fontFamily,
    style.bold,
    style.uppercase,
  );

  useLayoutEffect(() => {
    const el = elRef.current;
    if (!el) return;
    const { boxes, totalWidth } = measureSyllables(el, syllableEls.current, n);
    segmentsRef.current = buildSweepSegments(line.syllables, boxes, style.highlightMode);
    totalWidthRef.current = totalWidth;
    setMeasureVersion((v) => v + 1);
  }, [px, line, s, fontsReady, style.highlightMode, style.bold, style.uppercase, style.fontFamily]);

  const pad = shadowPadding(style.shadowDirection, style.shadowOffset, style.shadowBlur);
  useSweepClip({
    segmentsRef,
    totalWidthRef,
    overlayRef,
    enabled: true,
    measureVersion,
    strokeWidth: widths.active,
    leftInkOverflow: ink.left,
    rightInkOverflow: ink.right,
    shadowPadX: pad.x * s,
    shadowPadY: pad.y * s,
    featherPx: featherPx(style.sweepFeather) * s,
  });

  const renderWords = useSyllableRenderer(line, style.uppercase, syllableEls);
  return (
    <div ref={elRef} data-preview-el="lyric-active" style={lineTextStyle(style, px, shift)}>
      <SweepLayers
        overlayRef={overlayRef}
        baselineRef={baselineRef}
        styleConfig={style}
        idleStrokeWidth={widths.idle}
        activeStrokeWidth={widths.active}
        idleFilterDefs={idleF.defs}
        activeFilterDefs={activeF.defs}
        idleStroke={{
          color: style.idleStrokeColor,
          filterId: idleF.baseFilterId,
          rubyFilterId: idleF.rubyFilterId,
        }}
        activeStroke={{
          color: style.strokeColor,
          filterId: activeF.baseFilterId,
          rubyFilterId: activeF.rubyFilterId,
        }}
        renderWords={renderWords}
      />
    </div>
  );
}

function IdleLyricLine({
  line,
  scale: s,
  styleConfig: style,
  availableWidth,
  lineRef,
}: ActiveLyricLineProps) {
  const ownRef = useRef<HTMLDivElement | null>(null);
  const elRef = lineRef ?? ownRef;
  const unused = useRef<(HTMLElement | null)[]>([]);
  const baselineRef = useRef<HTMLSpanElement | null>(null);
  const { fontPx: px, fontsReady } = useFitFontPx(
    elRef,
    style.fontSize * s,
    availableWidth,
    line,
    style.fontFamily,
    style.italic,
    fitExtra(style, false),
  );
  const font = lyricFont(px, style.fontFamily, style.bold);
  const shift = useMiddleShift(elRef, baselineRef, font, fontsReady, lineWidthKey(line));
  const widths = outlineWidths(style, s, px);
  const idleF = useStrokeFilters(widths.idle / 2, rubyStrokeWidth(widths.idle, px) / 2, idleShadow(style, s));
  const renderWords = useSyllableRenderer(line, style.uppercase, unused);
  return (
    <div
      ref={elRef}
      data-preview-el="lyric-idle"
      style={{ ...lineTextStyle(style, px, shift), opacity: 0.5 }}
    >
      <div data-preview-el="lyric-idle-base" style={{ position: "relative" }}>
        {widths.idle > 0 && idleF.defs}
        {widths.idle > 0 && (
          <div data-preview-el="lyric-idle-stroke" aria-hidden="true" style={copyStyle}>
            {renderWords(false, {
              color: style.idleStrokeColor,
              filterId: idleF.baseFilterId,
              rubyFilterId: idleF.rubyFilterId,
            })}
          </div>
        )}
        <div data-preview-el="lyric-idle-fill" style={{ position: "relative", color: style.fillColor }}>
          {renderWords(false)}
          <span ref={baselineRef} style={BASELINE_MARKER} />
        </div>
      </div>
    </div>
  );
}

export interface TranslationRowProps {
  line: LyricsLine;
  scale: number;
  styleConfig: StyleConfig;
  isActive: boolean;
}

/** The translation under (or above) its line: not shrunk, dim in the active outline, swept with the line. */
export function TranslationRow({ line, scale: s, styleConfig: style, isActive }: TranslationRowProps) {
  const rowRef = useRef<HTMLDivElement | null>(null);
  const overlayRef = useRef<HTMLDivElement | null>(null);
  const baselineRef = useRef<HTMLSpanElement | null>(null);
  const segmentsRef = useRef<SweepSegment[]>([]);
  const totalWidthRef = useRef(0);
  const [measureVersion, setMeasureVersion] = useState(0);

  const text = applyUppercase(line.translation ?? "", style.uppercase);
  const k = translationScaleOf(style);
  const size = style.fontSize * k * s;
  const outline = capStrokeWidth(style.strokeWidth * s * k, size);
  const filters = useStrokeFilters(outline / 2, undefined, activeShadow(style, s));
  const ink = useInkOverflow(text, text, size, style.fontFamily, style.bold, false);

  // The primary line at full size, unlimited: the sweep's segments in its own units, measured again once
  // a web or custom font has finished loading.
  const fontsReady = useFontsReady(style.fontFamily);
  const font = lyricFont(size, style.fontFamily, style.bold);
  const shift = useMiddleShift(rowRef, baselineRef, font, fontsReady, text);
  const primary = useMemo(() => {
    void fontsReady;
    const ctx = measureContext();
    if (!ctx) return null;
    const fitted = fitLineCached(ctx, line, style, 0);
    return {
      segments: buildSweepSegments(line.syllables, fitted.syllables, style.highlightMode),
      total: fitted.totalWidth,
    };
  }, [line, style, fontsReady]);

  useLayoutEffect(() => {
    const el = rowRef.current;
    if (!el) return;
    const saved = el.style.transform;
    if (saved) el.style.transform = "none";
    const width = el.getBoundingClientRect().width;
    if (saved) el.style.transform = saved;
    segmentsRef.current = isActive && primary ? scaleSegments(primary.segments, primary.total, width) : [];
    totalWidthRef.current = width;
    setMeasureVersion((v) => v + 1);
  }, [isActive, primary, text, size, style.fontFamily, style.bold, fontsReady]);

  const pad = shadowPadding(style.shadowDirection, style.shadowOffset, style.shadowBlur);
  useSweepClip({
    segmentsRef,
    totalWidthRef,
    overlayRef,
    enabled: isActive && primary !== null,
    measureVersion,
    strokeWidth: outline,
    leftInkOverflow: ink.left,
    rightInkOverflow: ink.right,
    shadowPadX: pad.x * s,
    shadowPadY: pad.y * s,
    featherPx: featherPx(style.sweepFeather) * s,
  });

  const strokeCopy = (name: string) =>
    outline > 0 && (
      <div data-preview-el={name} aria-hidden="true" style={copyStyle}>
        <span
          style={{
            color: style.strokeColor,
            WebkitTextFillColor: style.strokeColor,
            filter: `url(#${filters.baseFilterId})`,
          }}
        >
          {text}
        </span>
      </div>
    );
  return (
    <div ref={rowRef} data-preview-el="translation-row" style={lineTextStyle(style, size, shift)}>
      <div data-preview-el="translation-row-base" style={{ position: "relative" }}>
        {outline > 0 && filters.defs}
        {strokeCopy("translation-row-base-stroke")}
        <div
          data-preview-el="translation-row-base-fill"
          style={{ position: "relative", color: style.fillColor }}
        >
          {text}
          <span ref={baselineRef} style={BASELINE_MARKER} />
        </div>
      </div>
      {isActive && (
        <div
          ref={overlayRef}
          data-preview-el="translation-row-overlay"
          aria-hidden="true"
          style={{ ...copyStyle, clipPath: CLIP_NOTHING }}
        >
          {strokeCopy("translation-row-overlay-stroke")}
          <div
            data-preview-el="translation-row-overlay-fill"
            style={{ position: "relative", color: style.activeColor }}
          >
            {text}
          </div>
        </div>
      )}
    </div>
  );
}

export interface LyricLineProps {
  line: LyricsLine;
  scale: number;
  styleConfig: StyleConfig;
  isActive: boolean;
  availableWidth: number;
}

/** One line, idle or being sung, with its translation companion when the style shows both. */
export function LyricLine({ line, scale: s, styleConfig: style, isActive, availableWidth }: LyricLineProps) {
  const { line: drawn, showCompanion } = resolveBilingual(line, style);
  const active = isActive && drawn.startTime !== null;
  const body = active ? (
    <ActiveLyricLine line={drawn} scale={s} styleConfig={style} availableWidth={availableWidth} />
  ) : (
    <IdleLyricLine line={drawn} scale={s} styleConfig={style} availableWidth={availableWidth} />
  );
  if (!showCompanion) return body;
  const k = translationScaleOf(style);
  const dy = companionOffset(style.fontSize * s, style.fontSize * k * s, style.translationPosition);
  const companionActive = isActive && line.startTime !== null;
  return (
    <div
      data-preview-el="lyric-with-translation"
      style={{ position: "relative", display: "flex", flex: "none" }}
    >
      {body}
      <div
        data-preview-el="translation-companion-anchor"
        style={{
          position: "absolute",
          left: "50%",
          top: "50%",
          transform: `translate(-50%, calc(-50% + ${dy}px))`,
          whiteSpace: "nowrap",
          display: "flex",
          alignItems: "center",
        }}
      >
        {companionActive ? (
          <TranslationRow line={line} scale={s} styleConfig={style} isActive />
        ) : (
          <div style={{ opacity: 0.5, display: "flex" }}>
            <TranslationRow line={line} scale={s} styleConfig={style} isActive={false} />
          </div>
        )}
      </div>
    </div>
  );
}
