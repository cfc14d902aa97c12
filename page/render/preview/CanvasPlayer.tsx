// The preview's stage: background, brightness, the lyric rows of the layout mode, drag to position, and
// the countdown and intro overlays. The rows are laid out at the time the shown set of lines last changed;
// everything that moves with the clock writes element styles directly.
import { type ReactNode, useLayoutEffect, useRef, useState } from "react";
import type { LyricsLine } from "../../editor/lyrics/types";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../frame/store/projectStore";
import type { MediaType } from "../../media/types";
import { resolveAlignment } from "../layout";
import {
  exitDuration,
  exitEffectState,
  findCurrentLine,
  fractionalLineIndex,
  holdLineInGap,
  isSynced,
  type LineSelection,
  layoutChangeKey,
  multiRowSlots,
  rowOffsets,
  scrollWindow,
  twoRowPair,
} from "../scheduler";
import type { StyleConfig } from "../styleConfig";
import { LyricLine } from "./LyricLine";
import { CountdownOverlay, IntroCardOverlay } from "./overlays";
import { alignmentClasses, edgePad } from "./previewRules";
import { type DragTarget, PositionDragOverlay, usePositionDrag } from "./usePositionDrag";

const selectCurrentTime = (s: { currentTime: number }) => s.currentTime;

export interface ExitWrapperProps {
  endTime: number | null;
  exitEffect: string;
  exitDuration: number;
  scale: number;
  children: ReactNode;
}

/** Fades (and for "slide-out" lifts) its content after endTime, writing styles straight from the clock. */
export function ExitWrapper({ endTime, exitEffect, exitDuration: d, scale: s, children }: ExitWrapperProps) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const clear = () => {
      el.style.opacity = "";
      el.style.transform = "";
    };
    if (endTime === null || exitEffect === "instant" || !(d > 0)) {
      clear();
      return;
    }
    let last = "";
    const apply = (t: number) => {
      const state = exitEffectState(endTime, d, exitEffect, t);
      const key = `${state.alpha}|${state.dyPx}`;
      if (key === last) return;
      last = key;
      if (t <= endTime) {
        clear();
        return;
      }
      el.style.opacity = String(state.alpha);
      el.style.transform = exitEffect === "slide-out" ? `translateY(${state.dyPx * s}px)` : "";
    };
    apply(useProjectStore.getState().currentTime);
    const unsubscribe = useProjectStore.subscribe(selectCurrentTime, apply);
    return () => {
      unsubscribe();
      clear();
    };
  }, [endTime, exitEffect, d, s]);
  return (
    <div ref={ref} data-preview-el="lyric-exit-wrapper" style={{ display: "flex", flex: "none" }}>
      {children}
    </div>
  );
}

export interface LyricRowProps {
  line: LyricsLine;
  topRatio: number;
  isActive: boolean;
  withExit: boolean;
  exitAt?: number | null;
  alignmentClass: string;
  align: string;
  scale: number;
  styleConfig: StyleConfig;
  availableWidth: number;
  designHeight: number;
  offsetXRatio?: number;
  offsetYRatio?: number;
  debugId: string;
  dragTarget: DragTarget;
}

export function LyricRow({
  line,
  topRatio,
  isActive,
  withExit,
  exitAt,
  alignmentClass,
  align,
  scale: s,
  styleConfig: style,
  availableWidth,
  designHeight: H,
  offsetXRatio = 0,
  offsetYRatio = 0,
  debugId,
  dragTarget,
}: LyricRowProps) {
  const rowRef = useRef<HTMLDivElement>(null);
  const drag = usePositionDrag({ scale: s, designHeight: H, target: dragTarget, wrapperRef: rowRef });
  const pad = edgePad(align, s);
  const content = (
    <LyricLine
      line={line}
      scale={s}
      styleConfig={style}
      isActive={isActive}
      availableWidth={availableWidth}
    />
  );
  return (
    <div
      ref={rowRef}
      data-preview-el={debugId}
      data-preview-line-id={line.id}
      className={`absolute right-0 left-0 flex ${alignmentClass}`}
      style={{
        top: `${topRatio * 100}%`,
        transform: `translate(${offsetXRatio * 1280 * s}px, calc(-50% + ${offsetYRatio * H * s}px))`,
        paddingLeft: pad,
        paddingRight: pad,
        pointerEvents: "none",
      }}
    >
      <div
        style={{
          pointerEvents: isActive ? "auto" : "none",
          cursor: isActive ? "move" : undefined,
          display: "flex",
        }}
        onMouseDown={isActive ? drag.onMouseDown : undefined}
      >
        {withExit ? (
          <ExitWrapper
            endTime={exitAt ?? line.endTime}
            exitEffect={style.exitEffect}
            exitDuration={exitDuration(line, style.exitFadePercent)}
            scale={s}
          >
            {content}
          </ExitWrapper>
        ) : (
          content
        )}
      </div>
      {isActive && <PositionDragOverlay drag={drag} />}
    </div>
  );
}

interface ScrollLineProps {
  line: LyricsLine;
  index: number;
  p: number;
  isActive: boolean;
  align: string;
  alignmentClass: string;
  scale: number;
  styleConfig: StyleConfig;
  availableWidth: number;
  designHeight: number;
}

export function ScrollLine({
  line,
  index,
  p,
  isActive,
  align,
  alignmentClass,
  scale: s,
  styleConfig,
  availableWidth,
  designHeight,
}: ScrollLineProps) {
  const rowRef = useRef<HTMLDivElement>(null);
  const drag = usePositionDrag({ scale: s, designHeight, target: "group", wrapperRef: rowRef });
  const pad = edgePad(align, s);
  return (
    <div
      ref={rowRef}
      data-preview-el={`lyric-scroll-line-${index}`}
      data-preview-line-id={line.id}
      className={`absolute right-0 left-0 flex ${alignmentClass}`}
      style={{
        top: `${index * p * 100}%`,
        transform: "translateY(-50%)",
        paddingLeft: pad,
        paddingRight: pad,
        pointerEvents: isActive ? "auto" : "none",
        cursor: isActive ? "move" : undefined,
      }}
      onMouseDown={isActive ? drag.onMouseDown : undefined}
    >
      <LyricLine
        line={line}
        scale={s}
        styleConfig={styleConfig}
        isActive={isActive}
        availableWidth={availableWidth}
      />
      {isActive && <PositionDragOverlay drag={drag} />}
    </div>
  );
}

interface ScrollTrackProps {
  lines: LyricsLine[];
  selection: LineSelection;
  align: string;
  alignmentClass: string;
  scale: number;
  styleConfig: StyleConfig;
  availableWidth: number;
  designHeight: number;
}

/** All lines on one track that glides up with the clock; only the lines of the visible window are drawn. */
export function ScrollTrack({ lines, selection, styleConfig: style, ...rest }: ScrollTrackProps) {
  const trackRef = useRef<HTMLDivElement>(null);
  const p = 0.14 + style.rowSpacing / 100;
  const [win, setWin] = useState(() =>
    scrollWindow(
      fractionalLineIndex(lines, useProjectStore.getState().currentTime),
      style.scrollVisibleLines,
      lines.length,
    ),
  );

  const winRef = useRef(win);
  useLayoutEffect(() => {
    const el = trackRef.current;
    const apply = (t: number) => {
      const f = fractionalLineIndex(lines, t);
      // A share of the track's own height (the stage's), so a resize keeps it centred without a clock tick.
      if (el) el.style.transform = `translateY(${(0.5 - f * p) * 100}%)`;
      const next = scrollWindow(f, style.scrollVisibleLines, lines.length);
      const prev = winRef.current;
      if (prev.start !== next.start || prev.end !== next.end) {
        winRef.current = next;
        setWin(next);
      }
    };
    apply(useProjectStore.getState().currentTime);
    return useProjectStore.subscribe(selectCurrentTime, apply);
  }, [lines, p, style.scrollVisibleLines]);

  const shown: ReactNode[] = [];
  for (let i = win.start; i <= win.end; i++) {
    const line = lines[i];
    if (!isSynced(line)) continue;
    shown.push(
      <ScrollLine
        key={line.id}
        line={line}
        index={i}
        p={p}
        isActive={i === selection.idx && selection.isActive}
        styleConfig={style}
        {...rest}
      />,
    );
  }
  return (
    <div ref={trackRef} data-preview-el="lyric-scroll-track" className="absolute inset-0">
      {shown}
    </div>
  );
}

export interface LyricLayerProps {
  lines: LyricsLine[];
  selection: LineSelection;
  selectionTime: number;
  scale: number;
  styleConfig: StyleConfig;
  availableWidth: number;
  alignmentClass: string;
  align: string;
  designHeight: number;
}

export function LyricLayer({
  lines,
  selection,
  selectionTime,
  scale: s,
  styleConfig: style,
  availableWidth,
  alignmentClass,
  align,
  designHeight: H,
}: LyricLayerProps) {
  const held = holdLineInGap(lines, selection, selectionTime);
  const wasHeld = held.idx !== selection.idx;
  const h = style.exitHandoverPercent / 100;
  const common = { scale: s, styleConfig: style, designHeight: H };

  if (style.layoutMode === "two-rows") {
    const pair = twoRowPair(lines, held, selectionTime, style.exitFadePercent, h);
    const split = style.alignment === "split";
    const a1 = split ? "left" : align;
    const a2 = split ? "right" : align;
    const w = (a: string) => (a === "center" ? 1280 : 1040) * s;
    const o1 = rowOffsets(style, 0);
    const o2 = rowOffsets(style, 1);
    return (
      <>
        {pair.line1 && (
          <LyricRow
            key={`top-${pair.line1.id}`}
            {...common}
            line={pair.line1}
            topRatio={0.7222}
            isActive={isSynced(pair.line1)}
            withExit
            exitAt={pair.exit1}
            align={a1}
            alignmentClass={alignmentClasses(a1)}
            availableWidth={w(a1)}
            offsetXRatio={o1.x}
            offsetYRatio={o1.y}
            debugId="lyric-row-top"
            dragTarget="row1"
          />
        )}
        {pair.line2 && (
          <LyricRow
            key={`bottom-${pair.line2.id}`}
            {...common}
            line={pair.line2}
            topRatio={0.8333 + style.rowSpacing / 100}
            isActive={isSynced(pair.line2)}
            withExit
            exitAt={pair.exit2}
            align={a2}
            alignmentClass={alignmentClasses(a2)}
            availableWidth={w(a2)}
            offsetXRatio={o2.x}
            offsetYRatio={o2.y}
            debugId="lyric-row-bottom"
            dragTarget="row2"
          />
        )}
      </>
    );
  }

  if (style.layoutMode === "multi-rows") {
    const p = 0.13 + style.rowSpacing / 100;
    return (
      <>
        {multiRowSlots(lines, held, selectionTime, style.exitFadePercent, h).map((entry) => (
          <LyricRow
            key={entry.line.id}
            {...common}
            line={entry.line}
            topRatio={0.5 - 1.5 * p + entry.slot * p}
            isActive={isSynced(entry.line)}
            withExit={entry.exitAnchor !== null}
            exitAt={entry.exitAnchor}
            align={align}
            alignmentClass={alignmentClass}
            availableWidth={availableWidth}
            debugId={`lyric-row-slot-${entry.slot}`}
            dragTarget="group"
          />
        ))}
      </>
    );
  }

  if (style.layoutMode === "scroll") {
    return (
      <ScrollTrack
        lines={lines}
        selection={selection}
        align={align}
        alignmentClass={alignmentClass}
        availableWidth={availableWidth}
        {...common}
      />
    );
  }

  if (held.idx === -1) return null;
  const line = lines[held.idx];
  if (!line) return null;
  return (
    <LyricRow
      key={line.id}
      {...common}
      line={line}
      topRatio={0.8056}
      isActive={held.isActive}
      withExit={!wasHeld}
      exitAt={line.endTime}
      align={align}
      alignmentClass={alignmentClass}
      availableWidth={availableWidth}
      debugId="lyric-row-subtitle"
      dragTarget="group"
    />
  );
}

export interface CanvasPlayerProps {
  lines: LyricsLine[];
  mediaType: MediaType | null;
  styleConfig: StyleConfig;
  isRecording: boolean;
  designHeight?: number;
}

const GRID_BACKGROUND = {
  backgroundColor: "#090909",
  backgroundImage:
    "linear-gradient(to right, rgba(175, 80, 255, 0.02) 1px, transparent 1px), linear-gradient(to bottom, rgba(175, 80, 255, 0.02) 1px, transparent 1px)",
};

export function CanvasPlayer({
  lines,
  mediaType,
  styleConfig: style,
  isRecording,
  designHeight = 720,
}: CanvasPlayerProps) {
  const { t } = useLanguage();
  const stageRef = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(1);
  const [selection, setSelection] = useState<{ sel: LineSelection; time: number }>({
    sel: { idx: -1, isActive: false },
    time: 0,
  });

  useLayoutEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const measure = (width: number) => {
      if (width > 0) setScale(width / 1280);
    };
    measure(el.getBoundingClientRect().width);
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) measure(entry.contentRect.width);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const { layoutMode, countdownDuration, exitFadePercent, exitHandoverPercent } = style;
  useLayoutEffect(() => {
    let lastIdx = Number.NaN;
    let lastActive: boolean | null = null;
    let lastKey: string | null = null;
    const track = (t: number) => {
      const sel = findCurrentLine(lines, t, layoutMode, countdownDuration, exitFadePercent);
      const key = layoutChangeKey(lines, sel, t, layoutMode, exitFadePercent, exitHandoverPercent / 100);
      if (sel.idx === lastIdx && sel.isActive === lastActive && key === lastKey) return;
      lastIdx = sel.idx;
      lastActive = sel.isActive;
      lastKey = key;
      setSelection({ sel, time: t });
    };
    track(useProjectStore.getState().currentTime);
    return useProjectStore.subscribe(selectCurrentTime, track);
  }, [lines, layoutMode, countdownDuration, exitFadePercent, exitHandoverPercent]);

  const align = resolveAlignment(style.alignment, 0, layoutMode);
  const availableWidth = (align === "center" ? 1280 : 1040) * scale;
  const groupOffset =
    layoutMode === "two-rows"
      ? undefined
      : `translate(${(style.positionX / 100) * 1280 * scale}px, ${(style.positionY / 100) * designHeight * scale}px)`;
  const videoShows = style.bgType === "video" && mediaType === "video";

  let background: ReactNode = null;
  if (style.bgType === "color") {
    background = <div className="absolute inset-0" style={{ background: style.bgColor }} />;
  } else if (style.bgType === "image") {
    if (style.bgImage)
      background = (
        <img
          src={style.bgImage}
          alt={t("preview.backgroundAlt")}
          className="absolute inset-0 h-full w-full object-cover"
          draggable={false}
        />
      );
  } else if (!videoShows) {
    background = (
      <div
        className="absolute inset-0"
        style={{ ...GRID_BACKGROUND, backgroundSize: `${64 * scale}px ${64 * scale}px` }}
      />
    );
  }

  return (
    <div ref={stageRef} data-preview-el="canvas-player" className="absolute inset-0 overflow-hidden">
      {background}
      {style.bgType !== "color" && style.bgBrightness < 100 && (
        <div
          className="pointer-events-none absolute inset-0 bg-black"
          style={{ opacity: 1 - style.bgBrightness / 100 }}
        />
      )}
      {!isRecording && lines.length > 0 && (
        <div data-preview-el="lyric-layer" className="pointer-events-none absolute inset-0">
          <div
            data-preview-el="lyric-group-offset"
            className="absolute inset-0"
            style={{ transform: groupOffset }}
          >
            <LyricLayer
              lines={lines}
              selection={selection.sel}
              selectionTime={selection.time}
              scale={scale}
              styleConfig={style}
              availableWidth={availableWidth}
              alignmentClass={alignmentClasses(align)}
              align={align}
              designHeight={designHeight}
            />
          </div>
        </div>
      )}
      {!isRecording && (
        <>
          <CountdownOverlay lines={lines} styleConfig={style} scale={scale} designHeight={designHeight} />
          <IntroCardOverlay lines={lines} styleConfig={style} scale={scale} designHeight={designHeight} />
        </>
      )}
    </div>
  );
}
