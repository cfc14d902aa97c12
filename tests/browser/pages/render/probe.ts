// Loads the renderer's modules and the test font, and hands them to the browser tests.
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import * as countdown from "../../../../page/render/countdown";
import * as frame from "../../../../page/render/frame";
import * as intro from "../../../../page/render/intro";
import * as layout from "../../../../page/render/layout";
import * as linePasses from "../../../../page/render/linePasses";
import * as scheduler from "../../../../page/render/scheduler";
import type { StyleConfig } from "../../../../page/render/styleConfig";
import * as styleConfig from "../../../../page/render/styleConfig";

// DejaVu Sans Mono: every glyph advances 1233/2048 em, and U+2588 fills its whole cell, so the ink of a
// line of full blocks is a rectangle whose edges are known. The family name needs quoting in a font string.
export const PROBE_FAMILY = "Probe Mono (1)";

// A synced line of one syllable; `text` defaults to n full blocks.
function blockLine(
  n: number,
  start: number | null,
  end: number | null,
  opts: Partial<LyricsLine> = {},
): LyricsLine {
  const text = "\u2588".repeat(n);
  return {
    id: `line-${Math.random()}`,
    text,
    syllables: [{ id: `syl-${Math.random()}`, text, startTime: start, endTime: end }],
    startTime: start,
    endTime: end,
    isVerseStart: false,
    ...opts,
  };
}

// Plain colours without outlines or shadows, so that each pixel shows one layer.
function probeStyle(patch: Partial<StyleConfig> = {}): StyleConfig {
  return {
    ...styleConfig.defaultStyleConfig,
    fontFamily: PROBE_FAMILY,
    fontSize: 40,
    fillColor: "#ff0000",
    activeColor: "#00ff00",
    strokeWidth: 0,
    idleStrokeWidth: 0,
    shadowOffset: 0,
    idleShadowOffset: 0,
    sweepFeather: 0,
    ...patch,
  };
}

function canvas2d(width = 1280, height = 720): CanvasRenderingContext2D {
  const c = document.createElement("canvas");
  c.width = width;
  c.height = height;
  return c.getContext("2d") as CanvasRenderingContext2D;
}

function pixel(ctx: CanvasRenderingContext2D, x: number, y: number): number[] {
  return Array.from(ctx.getImageData(x, y, 1, 1).data);
}

function request(
  ctx: CanvasRenderingContext2D,
  line: LyricsLine,
  style: StyleConfig,
  time: number,
  isActive = true,
) {
  return {
    ctx,
    line,
    measured: layout.fitLine(ctx, line, style, 0),
    styleConfig: style,
    originX: 100,
    centerY: 200,
    time,
    isActive,
  };
}

const modules = {
  countdown,
  frame,
  intro,
  layout,
  linePasses,
  scheduler,
  styleConfig,
  PROBE_FAMILY,
  blockLine,
  probeStyle,
  canvas2d,
  pixel,
  request,
};

declare global {
  interface Window {
    render: typeof modules;
    renderReady: Promise<void>;
  }
}

window.render = modules;
window.renderReady = (async () => {
  const face = new FontFace(PROBE_FAMILY, `url(${new URL("./DejaVuSansMono.ttf", import.meta.url)})`);
  document.fonts.add(await face.load());
})();
