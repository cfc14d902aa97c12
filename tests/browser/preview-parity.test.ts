// The preview must look like the exported frame: the same project at the same time drawn by the preview's
// page elements and by the frame renderer on a canvas of the stage's size, compared pixel by pixel.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";
import { openPreviewHarness } from "./pages/preview/open";

const W = 640;
const H = 360;
const BG = [0x20, 0x40, 0x60];
const BG_HEX = `#${BG.map((c) => c.toString(16).padStart(2, "0")).join("")}`;

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  page = await browser.newPage({ viewport: { width: 900, height: 700 }, deviceScaleFactor: 1 });
  page.on("pageerror", (e) => console.log("pageerror", e.message));
  await openPreviewHarness(page, `${baseUrl()}/tests/browser/pages/preview/index.html?w=${W}&h=${H + 56}`);
  // Keep the pointer off the box so its hover controls stay hidden.
  await page.mouse.move(899, 699);
});
afterAll(async () => {
  await browser?.close();
});

interface Pixels {
  width: number;
  height: number;
  data: Uint8Array;
}

interface EncodedPixels {
  width: number;
  height: number;
  data: string;
}

const decode = (p: EncodedPixels): Pixels => ({ ...p, data: new Uint8Array(Buffer.from(p.data, "base64")) });

// The box's rounded corners and inset border are not the frame's: the outer pixels are left out.
const MARGIN = 4;

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function bbox(img: Pixels, keep: (r: number, g: number, b: number) => boolean): Box | null {
  let box: Box | null = null;
  for (let y = MARGIN; y < img.height - MARGIN; y++) {
    for (let x = MARGIN; x < img.width - MARGIN; x++) {
      const i = (y * img.width + x) * 4;
      if (!keep(img.data[i], img.data[i + 1], img.data[i + 2])) continue;
      if (!box) box = { left: x, top: y, right: x, bottom: y };
      else {
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
    }
  }
  return box;
}

const isInk = (r: number, g: number, b: number) =>
  Math.max(Math.abs(r - BG[0]), Math.abs(g - BG[1]), Math.abs(b - BG[2])) > 24;
// The active colour (#34d59a) against the white fill and the dark outline.
const isSung = (r: number, g: number, _b: number) => g > 150 && g - r > 60;

/** Mean absolute channel difference pixel by pixel over the pixels that are ink in either image (0-255). */
function pixelDifference(a: Pixels, b: Pixels): number {
  let sum = 0;
  let n = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    const x = (i / 4) % a.width;
    const y = Math.floor(i / 4 / a.width);
    if (x < MARGIN || y < MARGIN || x >= a.width - MARGIN || y >= a.height - MARGIN) continue;
    if (!isInk(a.data[i], a.data[i + 1], a.data[i + 2]) && !isInk(b.data[i], b.data[i + 1], b.data[i + 2]))
      continue;
    sum +=
      (Math.abs(a.data[i] - b.data[i]) +
        Math.abs(a.data[i + 1] - b.data[i + 1]) +
        Math.abs(a.data[i + 2] - b.data[i + 2])) /
      3;
    n++;
  }
  return n > 0 ? sum / n : 0;
}

/** The mean colour of an image's ink and how many pixels it covers. */
function inkColour(img: Pixels): { rgb: number[]; pixels: number } {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = MARGIN; y < img.height - MARGIN; y++) {
    for (let x = MARGIN; x < img.width - MARGIN; x++) {
      const i = (y * img.width + x) * 4;
      if (!isInk(img.data[i], img.data[i + 1], img.data[i + 2])) continue;
      for (let c = 0; c < 3; c++) sum[c] += img.data[i + c];
      n++;
    }
  }
  return { rgb: sum.map((v) => (n > 0 ? v / n : 0)), pixels: n };
}

function edgeDelta(a: Box | null, b: Box | null): number {
  if (!a || !b) return a === b ? 0 : Number.POSITIVE_INFINITY;
  return Math.max(
    Math.abs(a.left - b.left),
    Math.abs(a.top - b.top),
    Math.abs(a.right - b.right),
    Math.abs(a.bottom - b.bottom),
  );
}

/**
 * Resolves once the preview has taken in the last change: fonts loaded and no React commit for three
 * frames in a row (the fit, the baseline move and the sweep's measurement each commit once more).
 */
function settled(): Promise<void> {
  return page.evaluate(async () => {
    const h = (window as unknown as { harness: { commits: { count: number } } }).harness;
    await document.fonts.ready;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    let quiet = 0;
    let last = h.commits.count;
    while (quiet < 3) {
      await frame();
      quiet = h.commits.count === last ? quiet + 1 : 0;
      last = h.commits.count;
    }
  });
}

async function drawBoth(
  style: Record<string, unknown>,
  t: number,
  twoLines: boolean,
  translation?: string,
  exportPatch: Record<string, unknown> = {},
  exportT = t,
) {
  await page.evaluate(
    ({ style, t, twoLines, translation, bg }) => {
      const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
      const first = h.line("P0", ["Karaoke", "night", "again"], 1, 3, translation ? { translation } : {});
      const second = twoLines
        ? h.line("P1", ["second", "row", "here"], 3.5, 5.5)
        : h.line("P1", ["later", "line"], 6, 8);
      h.setProject(
        [first, second],
        {
          fontFamily: h.TEST_FAMILY,
          bgType: "color",
          bgColor: bg,
          countdownStyle: "none",
          introStyle: "none",
          exitFadePercent: 0,
          ...style,
        },
        t,
      );
    },
    { style, t, twoLines, translation, bg: BG_HEX },
  );
  await settled();
  return captureBoth(exportT, exportPatch);
}

/** A screenshot of the settled stage and the export's frame at `exportT` with the style patched. */
async function captureBoth(exportT: number, exportPatch: Record<string, unknown> = {}) {
  const shot = await page.locator('[data-preview-el="canvas-player"]').screenshot();
  return page.evaluate(
    async ({ preview, w, h, t, exportPatch }) => {
      const hs = (
        window as unknown as {
          harness: {
            imagePixels: (u: string) => Promise<EncodedPixels>;
            renderExportFrame: (w: number, h: number, t: number, patch: Record<string, unknown>) => string;
          };
        }
      ).harness;
      return {
        preview: await hs.imagePixels(preview),
        exported: await hs.imagePixels(hs.renderExportFrame(w, h, t, exportPatch)),
      };
    },
    { preview: `data:image/png;base64,${shot.toString("base64")}`, w: W, h: H, t: exportT, exportPatch },
  );
}

interface Figures {
  inkDelta: number;
  /** The largest difference of the ink's left and right edges alone. */
  inkDeltaX: number;
  /** The largest difference of the ink's top and bottom edges alone. */
  inkDeltaY: number;
  sungDelta: number;
  colourDelta: number;
}

async function compare(
  name: string,
  style: Record<string, unknown>,
  t: number,
  twoLines: boolean,
  translation?: string,
  exportPatch: Record<string, unknown> = {},
  exportT = t,
): Promise<Figures> {
  const both = await drawBoth(style, t, twoLines, translation, exportPatch, exportT);
  const preview = decode(both.preview);
  const exported = decode(both.exported);
  const inkP = bbox(preview, isInk);
  const inkE = bbox(exported, isInk);
  const colourP = inkColour(preview);
  const colourE = inkColour(exported);
  const figures = {
    inkDelta: edgeDelta(inkP, inkE),
    inkDeltaX: edgeDelta(inkP && { ...inkP, top: 0, bottom: 0 }, inkE && { ...inkE, top: 0, bottom: 0 }),
    inkDeltaY: edgeDelta(inkP && { ...inkP, left: 0, right: 0 }, inkE && { ...inkE, left: 0, right: 0 }),
    sungDelta: edgeDelta(bbox(preview, isSung), bbox(exported, isSung)),
    colourDelta: Math.max(...colourP.rgb.map((v, c) => Math.abs(v - colourE.rgb[c]))),
  };
  const fmt = (rgb: number[]) => rgb.map((v) => v.toFixed(1)).join(", ");
  console.log(
    `parity ${name}: ink box preview ${JSON.stringify(inkP)} export ${JSON.stringify(inkE)} ` +
      `(edge delta ${figures.inkDelta} px, vertical ${figures.inkDeltaY} px); sung box edge delta ${figures.sungDelta} px; ` +
      `mean ink colour preview (${fmt(colourP.rgb)}) over ${colourP.pixels} px, export (${fmt(colourE.rgb)}) over ` +
      `${colourE.pixels} px: difference ${figures.colourDelta.toFixed(2)}; ` +
      `pixel-by-pixel ink difference ${pixelDifference(preview, exported).toFixed(2)}`,
  );
  return figures;
}

// The mean colour of the ink (each image's own ink pixels, largest channel difference, 0-255). At scale 0.5
// the dilation filter rounds a 1.5 px outline up to whole pixels where the canvas strokes it exactly, so the
// preview's dark outline covers a few per cent more pixels: 5-13 levels on the cases below. A missing
// outline moves it by about 97 levels, and a sweep a quarter second off moves the sung box by 24 px (the
// controls below).
// Pixel by pixel (printed only), glyph edges rasterised by the text engine and by the canvas differ by
// sub-pixel amounts, which on 1-2 px wide strokes gives tens of levels without any visible difference.
const MAX_MEAN_DIFFERENCE = 16;

describe("preview against the exported frame", () => {
  test.each([
    ["idle (the next line dimmed ahead of time)", { layoutMode: "one-row" }, 4.5, false, undefined],
    ["mid-sweep with a feathered edge", { layoutMode: "one-row", sweepFeather: 6 }, 2.1, false, undefined],
    ["italic mid-sweep", { layoutMode: "one-row", italic: true, sweepFeather: 3 }, 1.8, false, undefined],
    ["two rows", { layoutMode: "two-rows", sweepFeather: 2 }, 2.4, true, undefined],
    [
      "a translation companion under the line",
      { layoutMode: "one-row", bilingualDisplay: "both", sweepFeather: 4 },
      2.2,
      false,
      "Encore une nuit",
    ],
  ])("%s", async (name, style, t, twoLines, translation) => {
    const f = await compare(name, style, t, twoLines, translation);
    expect(f.inkDelta).toBeLessThanOrEqual(2);
    expect(f.inkDeltaY).toBeLessThanOrEqual(1);
    expect(f.sungDelta).toBeLessThanOrEqual(2);
    expect(f.colourDelta).toBeLessThanOrEqual(MAX_MEAN_DIFFERENCE);
  });
});

describe("a style change that widens a line near its row limit refits it as the export does", () => {
  // A proportional system face, so weight and letter case change the advance widths (the test face is
  // monospaced), and a size that puts "Karaoke night again" at 97 % of the 1040-unit row of a left-aligned
  // line: it fits plain. Left-aligned, a line that overflows shows past the row's right end.
  const NEAR_LIMIT_FAMILY = "DejaVu Sans";
  const nearLimitSize = () =>
    page.evaluate((family) => {
      const ctx = document.createElement("canvas").getContext("2d") as CanvasRenderingContext2D;
      ctx.font = `400 100px "${family}"`;
      return Math.floor((0.97 * 1040 * 100) / ctx.measureText("Karaoke night again").width);
    }, NEAR_LIMIT_FAMILY);

  test.each([
    ["bold", { bold: true }],
    ["uppercase", { uppercase: true }],
  ])("%s switched on", async (name, change) => {
    const plain = {
      layoutMode: "one-row",
      alignment: "left",
      fontFamily: NEAR_LIMIT_FAMILY,
      fontSize: await nearLimitSize(),
      sweepFeather: 3,
    };
    // The width is what the fit decides. The height is where the line sits: this face's line metrics are
    // taller than its em box, so a line box centred on the row puts its text lower than the canvas does.
    const before = await compare(`near the row limit, plain (${plain.fontSize} units)`, plain, 2.1, false);
    expect(before.inkDeltaX).toBeLessThanOrEqual(2);
    expect(before.inkDeltaY).toBeLessThanOrEqual(1);
    // The same lines (ids and text) stay on the stage; only the style field changes.
    const after = await compare(
      `near the row limit, ${name} switched on`,
      { ...plain, ...change },
      2.1,
      false,
    );
    expect(after.inkDeltaX).toBeLessThanOrEqual(2);
    expect(after.inkDeltaY).toBeLessThanOrEqual(1);
    expect(after.colourDelta).toBeLessThanOrEqual(MAX_MEAN_DIFFERENCE);
  });
});

describe("the countdown digits sit where the export draws them", () => {
  // The digits are filled in the active colour over a glow of it at 60 %. A pixel within 40 levels of the
  // colour itself is the digits' body: the glow alone stays about 60 levels off. So the glow, which the
  // preview blurs by 15 stage pixels and the export by 15 output pixels, leaves the measured edges alone.
  const ACTIVE = [0x34, 0xd5, 0x9a];
  const isDigit = (r: number, g: number, b: number) =>
    Math.max(Math.abs(r - ACTIVE[0]), Math.abs(g - ACTIVE[1]), Math.abs(b - ACTIVE[2])) <= 40;

  type LineSpec = [id: string, words: string[], start: number, end: number, verseStart: boolean];
  const VERSE_AHEAD: LineSpec[] = [
    ["C0", ["Karaoke", "night", "again"], 4, 6, true],
    ["C1", ["later", "line"], 7, 9, false],
  ];
  // The second verse's countdown runs while the first verse's line is sung: its line is not on the stage,
  // so it is centred at 0.38 of the height. No sung part, whose colour is the digits' own.
  const VERSE_SUNG: LineSpec[] = [
    ["C0", ["Karaoke", "night", "again"], 0.5, 3.5, true],
    ["C1", ["second", "verse"], 6, 8, true],
  ];

  /** The face the preview's digits were drawn in, as the browser reports it. */
  async function previewDigitsFace(): Promise<string> {
    const cdp = await page.context().newCDPSession(page);
    try {
      await cdp.send("DOM.enable");
      await cdp.send("CSS.enable");
      const { root } = await cdp.send("DOM.getDocument");
      const { nodeId } = await cdp.send("DOM.querySelector", {
        nodeId: root.nodeId,
        selector: '[data-preview-el="countdown-numbers"]',
      });
      const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
      return fonts.map((f) => f.postScriptName || f.familyName).join(", ");
    } finally {
      await cdp.detach();
    }
  }

  // A face named Inter, the system's face named `local`, for both roads; the page keeps it on the window
  // until it is taken away again.
  const addInter = async (local: string) => {
    const face = new FontFace("Inter", `local("${local}")`, { weight: "900" });
    document.fonts.add(await face.load());
    Object.assign(window, { interFace: face });
  };
  const removeInter = () => {
    const w = window as unknown as { interFace?: FontFace };
    if (w.interFace) document.fonts.delete(w.interFace);
    w.interFace = undefined;
  };

  async function countdownParity(name: string, style: Record<string, unknown>, lines: LineSpec[], t: number) {
    await page.evaluate(
      ({ style, lines, t, bg }) => {
        const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
        h.setProject(
          lines.map(([id, words, start, end, isVerseStart]) =>
            h.line(id, words, start, end, { isVerseStart }),
          ),
          {
            layoutMode: "one-row",
            bgType: "color",
            bgColor: bg,
            countdownStyle: "numbers",
            countdownDuration: 4,
            introStyle: "none",
            exitFadePercent: 0,
            ...style,
          },
          t,
        );
      },
      { style, lines, t, bg: BG_HEX },
    );
    await settled();
    // Each number comes in with a repeating pulse; at a fifth of it the digits stand at full size and opacity.
    const paused = await page.evaluate(() => {
      const pulses = document.getAnimations().filter((a) => {
        const target = (a.effect as KeyframeEffect | null)?.target;
        return target instanceof HTMLElement && target.dataset.previewEl === "countdown-numbers";
      });
      for (const a of pulses) {
        a.pause();
        a.currentTime = 200;
      }
      return pulses.length;
    });
    expect(paused).toBe(1);
    const both = await captureBoth(t);
    const p = bbox(decode(both.preview), isDigit);
    const e = bbox(decode(both.exported), isDigit);
    expect(p).not.toBeNull();
    expect(e).not.toBeNull();
    if (!p || !e) return;
    const d = {
      left: p.left - e.left,
      top: p.top - e.top,
      right: p.right - e.right,
      bottom: p.bottom - e.bottom,
    };
    console.log(
      `countdown ${name} (preview digits in ${await previewDigitsFace()}): preview ${JSON.stringify(p)} ` +
        `export ${JSON.stringify(e)}; preview minus export: left ${d.left}, top ${d.top}, right ${d.right}, ` +
        `bottom ${d.bottom} px`,
    );
    for (const edge of Object.values(d)) expect(Math.abs(edge)).toBeLessThanOrEqual(1);
  }

  // The digits' face is the system's sans-serif face (DejaVu Sans Bold on Debian) unless Inter is present:
  // one case stands in a face of other metrics for it.
  test.each<[string, Record<string, unknown>, LineSpec[], number, string | null]>([
    ["4 above a line in the default face", { fontFamily: "system-ui" }, VERSE_AHEAD, 0.5, null],
    [
      "2 above a two-rows line in DejaVu Sans",
      { fontFamily: "DejaVu Sans", layoutMode: "two-rows" },
      VERSE_AHEAD,
      2.5,
      null,
    ],
    [
      "3 centred while the verse before is sung",
      { fontFamily: "DejaVu Sans", highlightMode: "none" },
      VERSE_SUNG,
      3,
      null,
    ],
    [
      "4 above a line, Inter present (Noto Sans CJK JP Bold in its place)",
      { fontFamily: "DejaVu Sans" },
      VERSE_AHEAD,
      0.5,
      "Noto Sans CJK JP Bold",
    ],
  ])("%s", async (name, style, lines, t, inter) => {
    if (inter) await page.evaluate(addInter, inter);
    try {
      await countdownParity(name, style, lines, t);
    } finally {
      if (inter) await page.evaluate(removeInter);
    }
  });
});

describe("the measure sees a real difference", () => {
  test("an export without the outline and shadow is told apart by its ink colour", async () => {
    const f = await compare(
      "control: no outline in the export",
      { layoutMode: "one-row" },
      2.1,
      false,
      undefined,
      {
        strokeWidth: 0,
        idleStrokeWidth: 0,
      },
    );
    expect(f.colourDelta).toBeGreaterThan(MAX_MEAN_DIFFERENCE);
  });

  test("an export a quarter second further on is told apart by its sung box", async () => {
    const f = await compare(
      "control: export 0.25 s later",
      { layoutMode: "one-row" },
      2.0,
      false,
      undefined,
      {},
      2.25,
    );
    expect(f.sungDelta).toBeGreaterThan(2);
  });
});
