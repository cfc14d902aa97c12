// The waveform strip of a track lane: a canvas as wide as the view, moved along with the scroll position,
// drawing only the peaks of the visible part of the track's audible window, with the ruler on top.
import { type RefObject, useCallback, useEffect, useRef } from "react";
import { peaksForZoom, type WaveformData } from "../../media/analysis/waveform";
import { useScrollFrame } from "./useScrollFrame";
import { rulerTicks, visiblePeakRange } from "./waveformGeometry";

export const RULER_HEIGHT_PX = 20;
export const MIN_CANVAS_WIDTH_PX = 100;

export interface WaveformCanvasProps {
  waveformData: WaveformData | null;
  duration: number;
  zoom: number;
  containerWidth: number;
  containerHeight: number;
  scrollLeft: number;
  showRuler?: boolean;
  audibleStartSec?: number;
  audibleEndSec?: number;
  nativeShiftSec?: number;
}

export function drawWaveform(
  context: CanvasRenderingContext2D,
  width: number,
  height: number,
  props: WaveformCanvasProps,
): void {
  const { waveformData, duration, zoom, scrollLeft, showRuler = true } = props;
  context.clearRect(0, 0, width, height);
  const ruler = showRuler ? RULER_HEIGHT_PX : 0;
  const drawRuler = () => {
    if (!showRuler) return;
    context.fillStyle = "#151617";
    context.fillRect(0, 0, width, RULER_HEIGHT_PX);
    context.fillStyle = "#303236";
    context.fillRect(0, RULER_HEIGHT_PX - 1, width, 1);
  };
  const peaks = peaksForZoom(waveformData, zoom);
  if (!waveformData || peaks.length === 0 || !(duration > 0)) {
    drawRuler();
    return;
  }
  const shift = props.nativeShiftSec ?? 0;
  const range = visiblePeakRange({
    count: peaks.length,
    dataDuration: waveformData.duration,
    zoom,
    scroll: scrollLeft,
    width,
    audibleStart: props.audibleStartSec ?? 0,
    audibleEnd: props.audibleEndSec ?? duration,
    shift,
  });
  if (range) {
    context.fillStyle = "rgba(175, 80, 255, 0.35)";
    const barWidth = Math.max(1, zoom / range.rate - 0.5);
    for (let i = range.first; i <= range.last; i++) {
      const x = (i / range.rate + shift) * zoom - scrollLeft;
      const barHeight = peaks[i] * 0.65 * height;
      context.fillRect(x, (height - barHeight) / 2, barWidth, barHeight);
    }
  }
  drawRuler();
  context.font = "9px var(--font-geistmono), var(--font-mono), monospace";
  for (const tick of rulerTicks(duration, zoom, scrollLeft, width)) {
    context.fillStyle = tick.major ? "rgba(255, 255, 255, 0.03)" : "rgba(255, 255, 255, 0.01)";
    context.fillRect(tick.x, ruler, 1, height - ruler);
    if (!showRuler) continue;
    const tickHeight = tick.major ? 10 : 5;
    context.fillStyle = tick.major ? "rgba(255, 255, 255, 0.35)" : "rgba(255, 255, 255, 0.12)";
    context.fillRect(tick.x, RULER_HEIGHT_PX - tickHeight, 1, tickHeight);
    if (tick.major) {
      context.fillStyle = "rgba(255, 255, 255, 0.45)";
      context.fillText(`${tick.second}s`, tick.x + 4, 12);
    }
  }
}

// The canvas, following the scroll container once per display frame.
export function WaveformViewport({
  scrollRef,
  ...props
}: Omit<WaveformCanvasProps, "scrollLeft"> & { scrollRef: RefObject<HTMLDivElement | null> }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const latest = useRef(props);
  latest.current = props;

  const draw = useCallback(() => {
    const canvas = canvasRef.current;
    const scroller = scrollRef.current;
    if (!canvas) return;
    const scrollLeft = scroller?.scrollLeft ?? 0;
    const width = Math.max(MIN_CANVAS_WIDTH_PX, latest.current.containerWidth);
    const height = latest.current.containerHeight;
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
      canvas.width = Math.round(width * ratio);
      canvas.height = Math.round(height * ratio);
      canvas.style.width = `${width}px`;
      canvas.style.height = `${height}px`;
    }
    canvas.style.left = `${scrollLeft}px`;
    const context = canvas.getContext("2d");
    if (!context) return;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    drawWaveform(context, width, height, { ...latest.current, scrollLeft });
  }, [scrollRef]);

  // Drawn with the next display frame, not in the commit: reading the scroll position there would lay out the
  // whole page in the middle of the render of a new track, and again for the frame.
  const frame = useRef(0);
  useEffect(() => {
    if (frame.current !== 0) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      draw();
    });
  });
  useEffect(
    () => () => {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    },
    [],
  );

  useScrollFrame(scrollRef, draw);

  return <canvas ref={canvasRef} data-waveform="" className="absolute top-0" />;
}
