// The countdown before a verse and the intro card, over the stage; both follow the clock in small steps.
import { useEffect, useMemo, useRef, useState } from "react";
import type { LyricsLine } from "../../editor/lyrics/types";
import { useProjectSelector, useProjectStore } from "../../frame/store/projectStore";
import { countdownIsOn, countdownPosition, countdownState, digitsFont, withAlpha } from "../countdown";
import {
  introAlpha,
  introBackground,
  introCardBox,
  introColors,
  introWindow,
  layoutIntroCard,
} from "../intro";
import { cssFontFamily } from "../layout";
import type { StyleConfig } from "../styleConfig";
import { useFontsReady } from "./lineHooks";
import { BASELINE_MARKER, useMiddleShift } from "./middleShift";

interface OverlayProps {
  lines: LyricsLine[];
  styleConfig: StyleConfig;
  scale: number;
  designHeight: number;
}

interface CountdownShown {
  secondsLeft: number;
  show: boolean;
  x: number;
  centerY: number;
}

const HIDDEN: CountdownShown = { secondsLeft: 0, show: false, x: 0, centerY: 0 };
const selectCurrentTime = (s: { currentTime: number }) => s.currentTime;

export function CountdownOverlay({ lines, styleConfig: style, scale: s, designHeight: H }: OverlayProps) {
  const [shown, setShown] = useState<CountdownShown>(HIDDEN);
  // The last stored state, so that a tick that changes nothing does not even schedule an update.
  const shownRef = useRef(shown);

  useEffect(() => {
    const store = (next: CountdownShown) => {
      shownRef.current = next;
      setShown(next);
    };
    if (!countdownIsOn(style)) return;
    const evaluate = (t: number) => {
      const prev = shownRef.current;
      const state = countdownState(lines, style, t);
      if (state.secondsLeft <= 0) {
        if (prev.show) store(HIDDEN);
        return;
      }
      const pos = countdownPosition(lines, style, t, state, H);
      const same =
        prev.show &&
        prev.secondsLeft === state.secondsLeft &&
        Math.abs(prev.x - pos.x) <= 0.5 &&
        Math.abs(prev.centerY - pos.centerY) <= 0.5;
      if (!same) store({ secondsLeft: state.secondsLeft, show: true, x: pos.x, centerY: pos.centerY });
    };
    evaluate(useProjectStore.getState().currentTime);
    const unsubscribe = useProjectStore.subscribe(selectCurrentTime, evaluate);
    return () => {
      unsubscribe();
      if (shownRef.current.show) store(HIDDEN);
    };
  }, [lines, style, H]);

  // The digits' element is made anew for each number: the text key brings a new measurement with it.
  const digitsRef = useRef<HTMLDivElement | null>(null);
  const baselineRef = useRef<HTMLSpanElement | null>(null);
  const font = digitsFont(96 * s);
  const fontsReady = useFontsReady(font);
  const digitsText = shown.show && style.countdownStyle !== "dots" ? String(shown.secondsLeft) : "";
  const shift = useMiddleShift(digitsRef, baselineRef, font, fontsReady, digitsText);

  if (!shown.show || !countdownIsOn(style)) return null;
  if (style.countdownStyle === "dots") {
    const n = style.countdownDuration;
    return (
      <div
        data-preview-el="countdown-dots"
        className="pointer-events-none absolute"
        style={{ left: shown.x * s, top: (shown.centerY - 8) * s, display: "flex", gap: 16 * s }}
      >
        {Array.from({ length: n }, (_, i) => {
          const lit = shown.secondsLeft <= n - i;
          return (
            <div
              key={i}
              data-preview-el={`countdown-dot-${i}`}
              data-lit={lit ? "true" : "false"}
              style={{
                width: 16 * s,
                height: 16 * s,
                borderRadius: "50%",
                boxSizing: "border-box",
                border: `${s}px solid ${lit ? style.strokeColor : "#303236"}`,
                background: lit ? style.activeColor : "#242628",
                transform: lit ? "scale(1.1)" : "scale(1)",
                transition: "transform 300ms, background-color 300ms, border-color 300ms",
              }}
            />
          );
        })}
      </div>
    );
  }
  return (
    <div
      key={shown.secondsLeft}
      ref={digitsRef}
      data-preview-el="countdown-numbers"
      className="pointer-events-none absolute animate-ping-once font-sans"
      style={{
        left: shown.x * s,
        // Moved onto the row where the frame renderer centres the digits (`useMiddleShift`).
        top: (shown.centerY - 48) * s + shift,
        height: 96 * s,
        fontSize: 96 * s,
        lineHeight: `${96 * s}px`,
        fontWeight: 900,
        color: style.activeColor,
        filter: `drop-shadow(0 0 ${15 * s}px ${withAlpha(style.activeColor, 0.6)})`,
        // The pulse scales the digits about their own middle, which the move left above the box's centre.
        transformOrigin: `left calc(50% - ${shift}px)`,
      }}
    >
      {shown.secondsLeft}
      <span ref={baselineRef} style={BASELINE_MARKER} />
    </div>
  );
}

const selectSongMeta = (v: { songMeta: import("../../editor/lyrics/types").SongMeta }) => v.songMeta;

export function IntroCardOverlay({ lines, styleConfig: style, scale: s, designHeight: H }: OverlayProps) {
  const songMeta = useProjectSelector(selectSongMeta);
  const layout = useMemo(() => layoutIntroCard(songMeta, style, H), [songMeta, style, H]);
  const window = useMemo(() => introWindow(lines, style), [lines, style]);
  const [alpha, setAlpha] = useState(0);
  const alphaRef = useRef(alpha);

  useEffect(() => {
    if (!layout || !window) return;
    const evaluate = (t: number) => {
      const a = introAlpha(window, t);
      const prev = alphaRef.current;
      // Stored in steps of 0.01, and always when it reaches nothing or full.
      if (Math.abs(prev - a) >= 0.01 || (a <= 0 && prev > 0) || (a >= 1 && prev < 1)) {
        alphaRef.current = a;
        setAlpha(a);
      }
    };
    evaluate(useProjectStore.getState().currentTime);
    return useProjectStore.subscribe(selectCurrentTime, evaluate);
  }, [layout, window]);

  if (!layout || !window || alpha <= 0) return null;
  const box = introCardBox(layout);
  const bg = introBackground(style);
  const sub = introColors(style).sub;
  return (
    <div
      data-preview-el="intro-card"
      className="pointer-events-none absolute inset-0"
      style={{ opacity: alpha }}
    >
      {style.introBgOpacity > 0 && (
        <div
          data-preview-el="intro-card-bg"
          className="absolute"
          style={{
            left: box.left * s,
            top: box.top * s,
            width: box.width * s,
            height: box.height * s,
            borderRadius: bg.radiusPx * s,
            background: bg.fill,
          }}
        />
      )}
      {layout.rows.map((row, i) => (
        <div
          key={i}
          data-preview-el={`intro-card-row-${i}`}
          className="absolute right-0 left-0 text-center"
          style={{
            top: (row.centerY - row.ascent) * s,
            height: (row.ascent + row.descent) * s,
            lineHeight: `${(row.ascent + row.descent) * s}px`,
            fontSize: row.fontPx * s,
            fontWeight: 700,
            fontFamily: cssFontFamily(style.fontFamily),
            color: row.color,
            whiteSpace: "nowrap",
          }}
        >
          {row.text}
        </div>
      ))}
      {layout.accentLineY !== null && (
        <div
          data-preview-el="intro-card-accent-line"
          className="absolute"
          style={{
            left: `calc(50% - ${(layout.accentLineWidth * s) / 2}px)`,
            top: layout.accentLineY * s,
            width: layout.accentLineWidth * s,
            height: 2 * s,
            background: sub,
          }}
        />
      )}
    </div>
  );
}
