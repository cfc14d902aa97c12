// The live preview in a pane of a set size, with the project store, the frame renderer and the test font,
// for the preview's browser tests, the parity test and the bench.
import { createRef, Profiler } from "react";
import { createRoot } from "react-dom/client";
import type { LyricsLine } from "../../../../page/editor/lyrics/types";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { renderFrame } from "../../../../page/render/frame";
import { dropMeasureCache } from "../../../../page/render/layout";
import { KaraokePreview } from "../../../../page/render/preview/KaraokePreview";
import { defaultStyleConfig, type StyleConfig } from "../../../../page/render/styleConfig";
import { bytesToBase64 } from "../base64";

// DejaVu Sans Mono from the render tests, under a name of its own, so both roads draw the same glyphs.
export const TEST_FAMILY = "Preview Test Mono";

const mediaRef = createRef<HTMLVideoElement>();
const params = new URLSearchParams(location.search);
const paneWidth = Number(params.get("w") ?? 640);
const paneHeight = Number(params.get("h") ?? 416);

// React commits of the preview, counted so a test can tell whether the clock re-rendered the tree.
const commits = { count: 0 };

/** A synced line whose syllables share the line's time evenly (null times leave it unsynced). */
function line(
  id: string,
  words: string[],
  start: number | null,
  end: number | null,
  extra: Partial<LyricsLine> = {},
) {
  const n = words.length;
  const step = start !== null && end !== null ? (end - start) / n : 0;
  return {
    id,
    text: words.join(" "),
    syllables: words.map((text, i) => ({
      id: `${id}-s${i}`,
      text,
      startTime: start === null ? null : start + i * step,
      endTime: start === null ? null : start + (i + 1) * step,
    })),
    startTime: start,
    endTime: end,
    isVerseStart: false,
    ...extra,
  } as LyricsLine;
}

function setProject(lines: LyricsLine[], style: Partial<StyleConfig> = {}, t = 0): void {
  useProjectStore.setState({
    lines,
    styleConfig: { ...defaultStyleConfig, ...style } as StyleConfig,
    currentTime: t,
  });
}

/** The export's frame at the preview stage's size: renderFrame in design units, scaled to CSS pixels. */
function renderExportFrame(
  width: number,
  height: number,
  t: number,
  stylePatch: Partial<StyleConfig> = {},
): string {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
  const s = width / 1280;
  ctx.scale(s, s);
  const st = useProjectStore.getState();
  renderFrame(ctx, st.lines, { ...st.styleConfig, ...stylePatch }, t, {}, height / s, st.songMeta);
  return canvas.toDataURL("image/png");
}

async function loadTestFont(): Promise<void> {
  const face = new FontFace(TEST_FAMILY, "url(../render/DejaVuSansMono.ttf)");
  await face.load();
  document.fonts.add(face);
  dropMeasureCache();
}

/** Pixels of an image (a data URL) as RGBA bytes, base64-encoded. */
async function imagePixels(url: string): Promise<{ width: number; height: number; data: string }> {
  const img = new Image();
  img.src = url;
  await img.decode();
  const c = document.createElement("canvas");
  c.width = img.naturalWidth;
  c.height = img.naturalHeight;
  const ctx = c.getContext("2d") as CanvasRenderingContext2D;
  ctx.drawImage(img, 0, 0);
  const bytes = ctx.getImageData(0, 0, c.width, c.height).data;
  return { width: c.width, height: c.height, data: bytesToBase64(new Uint8Array(bytes.buffer)) };
}

async function start() {
  await loadTestFont();
  const root = document.getElementById("root");
  if (root) {
    createRoot(root).render(
      <LanguageProvider>
        <Profiler id="preview" onRender={() => commits.count++}>
          <section
            data-pane="preview"
            className="flex flex-col items-center justify-center overflow-hidden"
            style={{ width: paneWidth, height: paneHeight }}
          >
            <KaraokePreview videoRef={mediaRef} />
          </section>
        </Profiler>
      </LanguageProvider>,
    );
  }
  Object.assign(window, {
    harness: {
      store: useProjectStore,
      line,
      setProject,
      renderExportFrame,
      imagePixels,
      commits,
      TEST_FAMILY,
    },
    harnessReady: true,
  });
}

void start();
