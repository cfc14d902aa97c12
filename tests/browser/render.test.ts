// Pixel probes of the karaoke renderer in real Chromium, drawn with a shipped monospaced test font whose
// full-block glyph (U+2588) covers its whole advance, so every edge below is known by hand.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";

// DejaVu Sans Mono advances 1233/2048 em: 24.08203125 units a glyph at 40px. Its full block's ink runs
// from -20/2048 to 1253/2048 em, 0.39 units past the advance on both sides at 40px.
const ADVANCE_40 = 24.08203125;

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(`${baseUrl()}/tests/browser/pages/render/probe.html`);
  await page.waitForFunction(() => window.renderReady !== undefined);
  await page.evaluate(() => window.renderReady);
});

afterAll(async () => {
  await browser.close();
});

const near = (value: number, expected: number, tolerance: number) =>
  expect(Math.abs(value - expected), `${value} vs ${expected}`).toBeLessThanOrEqual(tolerance);

describe("sweep", () => {
  test("the cut divides the active and fill colours at the sung width, in a quoted custom family", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const ctx = r.canvas2d();
      const req = r.request(ctx, r.blockLine(10, 0, 10), r.probeStyle(), 5);
      r.linePasses.drawLyricLine(req);
      r.layout.setLyricFont(ctx, 40, r.PROBE_FAMILY, true);
      return {
        font: ctx.font,
        total: req.measured.totalWidth,
        px: [101, 219, 221, 339, 342].map((x) => r.pixel(ctx, x, 200)),
      };
    });
    expect(out.font).toBe('bold 40px "Probe Mono (1)"');
    near(out.total, 10 * ADVANCE_40, 0.01);
    // Text from 100 to 340.82; cut at 100 + 120.41 = 220.41.
    expect(out.px).toEqual([
      [0, 255, 0, 255],
      [0, 255, 0, 255],
      [255, 0, 0, 255],
      [255, 0, 0, 255],
      [0, 0, 0, 0],
    ]);
  });

  test("the feather fades from full to nothing exactly at the cut and never starts left of the text", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle({ sweepFeather: 12 }); // 24 units
      const ctx = r.canvas2d();
      r.linePasses.drawLyricLine(r.request(ctx, r.blockLine(10, 0, 10), style, 5));
      const ramp = [];
      for (let x = 190; x <= 222; x++) ramp.push(r.pixel(ctx, x, 200)[1]);
      const early = r.canvas2d();
      // 0.25 s in: sung to 6.02 units, shorter than the feather.
      r.linePasses.drawLyricLine(r.request(early, r.blockLine(10, 0, 10), style, 0.25));
      return { ramp, earlyFirst: r.pixel(early, 100, 200), earlyCut: r.pixel(early, 106, 200) };
    });
    const green = (x: number) => out.ramp[x - 190];
    expect(green(190)).toBe(255); // before the ramp (196.41)
    near(green(208), 126, 4); // (220.41 - 208.5) / 24 of full
    near(green(219), 10, 4);
    expect(green(221)).toBe(0);
    for (let x = 197; x < 221; x++) expect(green(x + 1)).toBeLessThanOrEqual(green(x));
    // The ramp runs from the text's left edge (100) to the cut (106.02): 92 % at column 100.
    near(out.earlyFirst[1], 234, 5);
    expect(out.earlyCut[1]).toBeLessThan(10);
  });

  test("a fully sung line is cut hard past its outline, and 'none' never shows a sung part", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const done = r.canvas2d();
      const style = r.probeStyle({ sweepFeather: 12, strokeWidth: 4, strokeColor: "#0000ff" });
      r.linePasses.drawLyricLine(r.request(done, r.blockLine(10, 0, 10), style, 10));
      const none = r.canvas2d();
      r.linePasses.drawLyricLine(
        r.request(none, r.blockLine(10, 0, 10), r.probeStyle({ highlightMode: "none" }), 9),
      );
      // Ink ends near 341.2 and the outline 2 units further.
      return {
        rightEdge: r.pixel(done, 340, 200),
        outline: r.pixel(done, 342, 200),
        none: r.pixel(none, 150, 200),
      };
    });
    expect(out.rightEdge).toEqual([0, 255, 0, 255]);
    expect(out.outline).toEqual([0, 0, 255, 255]);
    expect(out.none).toEqual([255, 0, 0, 255]);
  });
});

describe("line passes", () => {
  test.each([
    ["idle", [255, 0, 0, 128]],
    ["base", [255, 0, 0, 255]],
    ["active", [0, 255, 0, 255]],
    ["other", [0, 255, 0, 255]],
  ])("drawLinePass %s draws that pass over the whole line", async (pass, expected) => {
    const px = await page.evaluate((pass) => {
      const r = window.render;
      const ctx = r.canvas2d();
      r.linePasses.drawLinePass(r.request(ctx, r.blockLine(10, 0, 10), r.probeStyle(), 0), pass);
      return [r.pixel(ctx, 101, 200), r.pixel(ctx, 339, 200)];
    }, pass);
    for (const p of px) {
      expect(p.slice(0, 3)).toEqual(expected.slice(0, 3));
      near(p[3], expected[3], 1);
    }
  });

  test("the idle pass is the base look at half opacity, with no outline showing through the fill", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const ctx = r.canvas2d();
      const style = r.probeStyle({ idleStrokeWidth: 6, idleStrokeColor: "#0000ff" });
      r.linePasses.drawLyricLine(r.request(ctx, r.blockLine(10, 0, 10), style, 5, false));
      // An untimed line is drawn idle even in an active slot.
      r.linePasses.drawLyricLine({
        ...r.request(ctx, r.blockLine(10, null, null), style, 5, true),
        centerY: 300,
      });
      // Ink starts at 99.61; the outline reaches 3 units either side of that edge.
      return [...[97, 101, 150].map((x) => r.pixel(ctx, x, 200)), r.pixel(ctx, 150, 300)];
    });
    const [outline, inner, middle, untimed] = out;
    near(outline[3], 128, 2);
    expect(outline.slice(0, 3)).toEqual([0, 0, 255]);
    for (const px of [inner, middle, untimed]) {
      near(px[3], 128, 2);
      expect(px[0]).toBeGreaterThanOrEqual(250);
      expect(px[2]).toBeLessThanOrEqual(3);
    }
  });

  test("ruby sits centred over its syllable at half size, 0.65 of the size above the centre", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const ctx = r.canvas2d();
      const block = (n: number) => "\u2588".repeat(n);
      const line = r.blockLine(2, 0, 10, {
        syllables: [{ id: "s", text: block(2), ruby: block(6), startTime: 0, endTime: 10 }],
      });
      const req = r.request(ctx, line, r.probeStyle(), 0);
      r.linePasses.drawLyricLine(req);
      // First and last inked rows of a pixel column.
      const inked = (x: number) => {
        const col = ctx.getImageData(x, 0, 1, 400).data;
        const rows = [];
        for (let y = 0; y < 400; y++) if (col[y * 4 + 3] >= 128) rows.push(y);
        return [rows[0], rows[rows.length - 1]];
      };
      return {
        slot: req.measured.syllables[0],
        rubyColumn: inked(101),
        baseColumn: inked(130),
        ruby: [101, 171, 174].map((x) => r.pixel(ctx, x, 168)[3]),
        base: [110, 113, 159, 162].map((x) => r.pixel(ctx, x, 200)[3]),
      };
    });
    // Six blocks at 20px (72.25) widen the slot of two at 40px (48.16), which is centred in it from 112.04;
    // the ruby runs from 100 to 172.25.
    near(out.slot.right, 3 * ADVANCE_40, 0.01);
    near(out.slot.baseWidth, 2 * ADVANCE_40, 0.01);
    expect(out.ruby).toEqual([255, 255, 0]);
    expect(out.base).toEqual([0, 255, 255, 0]);
    // A block at half size reaches half as far below its centre, so the ruby's centre row is
    // its ink bottom less half the base's reach below 200: expected 200 - 0.65 x 40 = 174.
    const [, rubyBottom] = out.rubyColumn;
    const [, baseBottom] = out.baseColumn;
    near(rubyBottom - (baseBottom - 200) / 2, 174, 1);
  });

  test("italic shears about the centre row: the centre stays, 21 units above moves 4.46 right", async () => {
    const edges = await page.evaluate(() => {
      const r = window.render;
      const ctx = r.canvas2d();
      r.linePasses.drawLyricLine(
        r.request(ctx, r.blockLine(1, 0, 10), r.probeStyle({ fontSize: 80, italic: true }), 0),
      );
      return [179, 200, 221].map((y) => {
        const row = ctx.getImageData(0, y, 400, 1).data;
        for (let x = 0; x < 400; x++) if (row[x * 4 + 3] >= 128) return x;
        return -1;
      });
    });
    // Ink edge 99.61 moved by -0.21256 (y + 0.5 - 200) at each pixel row's middle.
    near(edges[0], 103.97, 0.5);
    near(edges[1], 99.5, 0.5);
    near(edges[2], 95.04, 0.5);
  });

  test("shadows follow the context's scale and the italic shear", async () => {
    const seen = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle({
        strokeWidth: 3,
        idleStrokeWidth: 3,
        shadowOffset: 4,
        shadowDirection: 60,
        shadowBlur: 2,
      });
      const record = (italic: boolean, strokeWidth = 3) => {
        const ctx = r.canvas2d();
        ctx.scale(1.5, 1.5);
        const calls: number[][] = [];
        const fill = ctx.fillText.bind(ctx);
        ctx.fillText = (text: string, x: number, y: number) => {
          calls.push([ctx.shadowOffsetX, ctx.shadowOffsetY, ctx.shadowBlur]);
          fill(text, x, y);
        };
        const req = r.request(ctx, r.blockLine(2, 0, 10), { ...style, italic, strokeWidth }, 10);
        r.linePasses.drawLyricLine(req);
        return calls;
      };
      return { straight: record(false), italic: record(true), noOutline: record(false, 0) };
    });
    // Base outline (idle shadow off), base fill, active outline, active fill: only the active outline casts.
    expect(seen.straight.map((c) => c.map((v) => Math.round(v * 1000) / 1000))).toEqual([
      [0, 0, 0],
      [0, 0, 0],
      [3, 5.196, 3],
      [0, 0, 0],
    ]);
    // With the shear the offset leans left: 1.5 (2 - 0.21256 x 3.4641) = 1.8955.
    near(seen.italic[2][0], 1.8955, 0.001);
    near(seen.italic[2][1], 5.196, 0.001);
    // Without an active outline its shadow goes too: base outline, base fill and active fill remain.
    expect(seen.noOutline).toEqual([
      [0, 0, 0],
      [0, 0, 0],
      [0, 0, 0],
    ]);
  });
});

describe("translation companion", () => {
  test("is centred on its line, 0.62 of both sizes away, and swept in proportion to it", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle({ bilingualDisplay: "both", translationScale: 0.5 });
      const line = r.blockLine(10, 0, 10, { translation: "\u2588".repeat(6) });
      const draw = (time: number, translationPosition: "below" | "above") => {
        const ctx = r.canvas2d();
        const primary = r.layout.fitLine(ctx, line, style, 0);
        r.linePasses.drawTranslationCompanion({
          ctx,
          line,
          styleConfig: { ...style, translationPosition },
          primaryMeasured: primary,
          primaryCenterX: 100 + primary.totalWidth / 2,
          primaryCenterY: 200,
          time,
          isActive: true,
          availableWidth: 1280,
        });
        return ctx;
      };
      const half = draw(5, "below");
      const full = draw(10, "below");
      const above = draw(10, "above");
      return {
        // 6 blocks at 20px: 72.25 wide around 220.41, from 184.29 to 256.53, centred at 200 + 60 x 0.62.
        halfLeft: r.pixel(half, 215, 237),
        halfRight: r.pixel(half, 225, 237),
        fullRight: r.pixel(full, 255, 237),
        outside: r.pixel(full, 260, 237),
        above: r.pixel(above, 226, 163),
        notBelow: r.pixel(above, 226, 237),
      };
    });
    expect(out.halfLeft).toEqual([0, 255, 0, 255]);
    expect(out.halfRight).toEqual([255, 0, 0, 255]);
    expect(out.fullRight).toEqual([0, 255, 0, 255]);
    expect(out.outside[3]).toBe(0);
    expect(out.above).toEqual([0, 255, 0, 255]);
    expect(out.notBelow[3]).toBe(0);
  });
});

describe("background", () => {
  test("the grid has 19 vertical and 11 horizontal lines 64 units apart, scaled with the context", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const ctx = r.canvas2d(2560, 1440);
      ctx.scale(2, 2);
      r.frame.drawBackground(ctx, r.probeStyle({ bgType: "visuals" }), {}, 1280, 720);
      const runs = (data: Uint8ClampedArray) => {
        const starts = [];
        for (let i = 0; i < data.length / 4; i++) {
          if (data[i * 4 + 2] > 11 && (i === 0 || data[i * 4 - 2] <= 11)) starts.push(i);
        }
        return starts;
      };
      return {
        columns: runs(ctx.getImageData(0, 11, 2560, 1).data),
        rows: runs(ctx.getImageData(11, 0, 1, 1440).data),
        line: r.pixel(ctx, 127, 11),
        ground: r.pixel(ctx, 11, 11),
      };
    });
    expect(out.columns).toEqual(Array.from({ length: 19 }, (_, k) => 127 + 128 * k));
    expect(out.rows).toEqual(Array.from({ length: 11 }, (_, k) => 127 + 128 * k));
    expect(out.ground).toEqual([9, 9, 9, 255]);
    // rgba(175, 80, 255, 0.02) over #090909.
    for (const [i, v] of [12.3, 10.4, 13.9].entries()) near(out.line[i], v, 2);
  });

  test("brightness darkens every kind but a colour; a missing image falls back to the grid; images cover", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const draw = (patch: Parameters<typeof r.probeStyle>[0], assets = {}) => {
        const ctx = r.canvas2d();
        r.frame.drawBackground(ctx, r.probeStyle(patch), assets, 1280, 720);
        return ctx;
      };
      const source = r.canvas2d(100, 50);
      source.fillStyle = "#0000ff";
      source.fillRect(0, 0, 50, 50);
      source.fillStyle = "#ffff00";
      source.fillRect(50, 0, 50, 50);
      const image = draw({ bgType: "image", bgBrightness: 50 }, { bgImage: source.canvas });
      return {
        colour: r.pixel(draw({ bgType: "color", bgColor: "#336699", bgBrightness: 20 }), 5, 5),
        missing: r.pixel(draw({ bgType: "image", bgBrightness: 20 }), 5, 5),
        // 100 x 50 covers 1280 x 720 at 14.4: 1440 wide from -80, its halves meeting at 640.
        left: r.pixel(image, 630, 360),
        right: r.pixel(image, 650, 360),
      };
    });
    expect(out.colour).toEqual([0x33, 0x66, 0x99, 255]);
    // Black at alpha 0.8 over #090909, and at 0.5 over the image.
    near(out.missing[0], 1.8, 1);
    expect([out.left[0], out.left[1], out.right[2]]).toEqual([0, 0, 0]);
    near(out.left[2], 127.5, 1);
    near(out.right[0], 127.5, 1);
    near(out.right[1], 127.5, 1);
  });
});

describe("frame", () => {
  test("the countdown is drawn above a line that it overlaps", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle({ layoutMode: "one-row", positionY: -41.56, countdownStyle: "dots" });
      // Line 0 is sung with its centre at 0.39 H = 280.8; line 1 opens the next verse at 12 s, so at 8 s its
      // four-dot countdown shows centred (its line is not on screen yet), at 0.38 H + 8 = 281.6.
      const lines = [
        r.blockLine(30, 0, 10, { isVerseStart: true }),
        r.blockLine(5, 12, 14, { isVerseStart: true }),
      ];
      const ctx = r.canvas2d();
      r.frame.renderFrame(ctx, lines, style, 8, {}, 720);
      return { unlitDot: r.pixel(ctx, 624, 281), lineBeside: r.pixel(ctx, 624, 295) };
    });
    expect(out.unlitDot).toEqual([0x24, 0x26, 0x28, 255]);
    expect(out.lineBeside).toEqual([0, 255, 0, 255]);
  });

  test.each([
    [4, ["lit", "unlit", "unlit", "unlit"]],
    [2, ["lit", "lit", "lit", "unlit"]],
    [1, ["lit", "lit", "lit", "lit"]],
  ])("with %d seconds left the dots light from the left", async (secondsLeft, expected) => {
    const colours = await page.evaluate((secondsLeft) => {
      const r = window.render;
      const ctx = r.canvas2d();
      const style = r.probeStyle({ countdownStyle: "dots", countdownDuration: 4 });
      r.countdown.drawCountdown(ctx, style, secondsLeft, 100, 100);
      return [108, 140, 172, 204].map((x) => r.pixel(ctx, x, 100));
    }, secondsLeft);
    const lit = [0, 255, 0, 255];
    const unlit = [0x24, 0x26, 0x28, 255];
    expect(colours).toEqual(expected.map((state) => (state === "lit" ? lit : unlit)));
  });

  test("a numbers countdown keeps its glow at 15 output pixels while the digits scale", async () => {
    const seen = await page.evaluate(() => {
      const r = window.render;
      const ctx = r.canvas2d();
      ctx.scale(1.5, 1.5);
      const calls: [string, number, string, string][] = [];
      const fill = ctx.fillText.bind(ctx);
      ctx.fillText = (text: string, x: number, y: number) => {
        calls.push([text, ctx.shadowBlur, ctx.shadowColor, ctx.font]);
        fill(text, x, y);
      };
      r.countdown.drawCountdown(ctx, r.probeStyle({ countdownStyle: "numbers" }), 3, 100, 100);
      return { calls, scale: ctx.getTransform().a };
    });
    expect(seen.calls).toEqual([["3", 15, "rgba(0, 255, 0, 0.6)", "900 96px Inter, sans-serif"]]);
    expect(seen.scale).toBe(1.5);
  });

  test("the countdown hangs above its line's left edge once the line is scheduled, else it is centred", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle({ countdownStyle: "dots", row1OffsetX: 10, exitFadePercent: 0 });
      const lines = [
        r.blockLine(5, 0, 8.5, { isVerseStart: true }),
        r.blockLine(5, 12, 14, { isVerseStart: true }),
      ];
      const at = (t: number) => {
        const state = r.countdown.countdownState(lines, style, t);
        return r.countdown.countdownPosition(lines, style, t, state, 720);
      };
      return { waiting: at(8), scheduled: at(9) };
    });
    // At 8 s line 0 is still sung; at 9 s line 1 is current on row 0 (left aligned at 120, plus 128).
    expect(out.waiting).toEqual({ x: 584, centerY: 281.6 });
    expect(out.scheduled.x).toBe(248);
    near(out.scheduled.centerY, 0.7222 * 720 - 36 - 16 - 8, 1e-9);
  });

  test("intro rows are stacked about the middle, shrunk to 1040 units down to 0.4 of their size", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle();
      const layout = (title: string, note = "") =>
        r.intro.layoutIntroCard({ title, composer: "", note }, style, 720);
      const block = (n: number) => "\u2588".repeat(n);
      return {
        pair: layout("AB", "x"),
        single: layout("AB"),
        wide: layout(block(42))?.rows[0].fontPx,
        wider: layout(block(70))?.rows[0].fontPx,
        none: layout("  "),
      };
    });
    // Title 80 and note 26.67 with 26.67 either side of the accent line: a stack of 160 from 280.
    expect(out.pair?.rows.map((row) => row.centerY)).toEqual([320, expect.closeTo(426.667, 3)]);
    near(out.pair?.accentLineY ?? 0, 386.667, 0.001);
    near(out.pair?.accentLineWidth ?? 0, 71.111, 0.001);
    expect(out.pair?.rows[1].color).toBe("rgba(255, 0, 0, 0.75)");
    expect(out.single?.rows.map((row) => row.centerY)).toEqual([360]);
    expect(out.single?.accentLineY).toBeNull();
    // 42 blocks at 80 are 2022.9 wide: 80 x 1040 / 2022.9 = 41.13; 70 blocks stop at the floor.
    near(out.wide ?? 0, 41.13, 0.01);
    expect(out.wider).toBe(32);
    expect(out.none).toBeNull();
  });

  test("the intro card is drawn above the lines", async () => {
    const out = await page.evaluate(() => {
      const r = window.render;
      const style = r.probeStyle({ row1OffsetY: -22.22, introBgColor: "#0000ff", introBgOpacity: 100 });
      // Nothing synced yet: two-rows previews the first lines dimmed; row 0 is moved to the frame's middle.
      const lines = [r.blockLine(30, null, null), r.blockLine(30, null, null)];
      const meta = { title: "A", composer: "", note: "" };
      const withCard = r.canvas2d();
      r.frame.renderFrame(withCard, lines, style, 4, {}, 720, meta);
      const without = r.canvas2d();
      r.frame.renderFrame(without, lines, style, 4, {}, 720);
      return {
        card: r.pixel(withCard, 620, 375),
        lineOutside: r.pixel(withCard, 300, 360),
        lineUnder: r.pixel(without, 620, 375),
      };
    });
    expect(out.card).toEqual([0, 0, 255, 255]);
    expect(out.lineOutside).toEqual(out.lineUnder);
    near(out.lineUnder[0], 132, 2); // half of the red fill over the dark background
  });
});

describe("safe forms", () => {
  test("a surface without a 2D context fails the drawing instead of leaving the line out", async () => {
    const messages = await page.evaluate(() => {
      const r = window.render;
      const real = OffscreenCanvas.prototype.getContext;
      OffscreenCanvas.prototype.getContext = (() => null) as typeof real;
      const ctx = r.canvas2d();
      const attempt = (fn: () => void) => {
        try {
          fn();
          return "drew";
        } catch (e) {
          return (e as Error).message;
        }
      };
      try {
        const line = r.blockLine(10, 0, 10);
        return [
          attempt(() => r.linePasses.drawLyricLine(r.request(ctx, line, r.probeStyle(), 5, false))),
          attempt(() =>
            r.linePasses.drawLyricLine(r.request(ctx, line, r.probeStyle({ sweepFeather: 3 }), 5)),
          ),
          attempt(() => r.linePasses.drawLyricLine(r.request(ctx, line, r.probeStyle(), 5))),
        ];
      } finally {
        OffscreenCanvas.prototype.getContext = real;
      }
    });
    expect(messages).toEqual([
      "OffscreenCanvas 2D context unavailable",
      "OffscreenCanvas 2D context unavailable",
      "drew",
    ]);
  });

  // A face fetched by the document fires a loading event once it has loaded, some time after its bytes are
  // in; one made from bytes is loaded before it is added and fires none.
  test.each([
    ["finished loading", "url"],
    ["made from bytes was added", "bytes"],
  ])("widths measured before a font face %s are dropped", async (_, how) => {
    const before = await page.evaluate(async (how) => {
      const r = window.render;
      const url = `/tests/browser/pages/render/DejaVuSansMono.ttf?${how}`;
      const family = `Late Mono ${how}`;
      const face =
        how === "url"
          ? new FontFace(family, `url(${url})`)
          : new FontFace(family, await (await fetch(url)).arrayBuffer());
      if (how === "url") document.fonts.add(face);
      else await face.loaded;
      const style = r.probeStyle({ fontFamily: family });
      const line = r.blockLine(0, 0, 1, {
        syllables: [{ id: "i", text: "iiiiiiiiii", startTime: 0, endTime: 1 }],
      });
      const ctx = r.canvas2d();
      // The same line, style and context are measured again below, so a stale cached width would show.
      const measure = () => r.layout.fitLineCached(ctx, line, style, 0).totalWidth;
      Object.assign(window, { lateFontWidth: measure });
      const width = measure();
      if (how === "url") await face.load();
      else document.fonts.add(face);
      return width;
    }, how);
    expect(before).not.toBeCloseTo(10 * ADVANCE_40, 1);
    // The loading event follows the face's load on its own schedule: the width is asked until it is right.
    const after = () =>
      page.evaluate(() => (window as unknown as { lateFontWidth: () => number }).lateFontWidth());
    await expect
      .poll(after, { timeout: 10_000, message: "the width measured with the fallback face was kept" })
      .toBeCloseTo(10 * ADVANCE_40, 2);
  });
});

test("a synced two-line frame with the sweep part-way through a word is saved for viewing", async () => {
  const dataUrl = await page.evaluate(async () => {
    const r = window.render;
    const word = (text: string, start: number, end: number) => ({
      id: text,
      text,
      startTime: start,
      endTime: end,
    });
    const lines = [
      {
        id: "a",
        text: "Moonlight over the quiet sea",
        syllables: [
          word("Moon", 1, 1.4),
          word("light", 1.4, 2),
          word("over", 2.2, 2.8),
          word("the", 2.8, 3.1),
        ],
        startTime: 1,
        endTime: 3.1,
        isVerseStart: true,
      },
      {
        id: "b",
        text: "sing it slow and free",
        syllables: [word("sing", 3.4, 3.8), word("it", 3.8, 4), word("slow", 4.2, 4.8), word("and", 4.8, 5)],
        startTime: 3.4,
        endTime: 5,
        isVerseStart: false,
      },
    ];
    const image = new Image();
    image.src = "/sample_background/mirolune_background_11.png";
    await image.decode();
    const style = {
      ...r.styleConfig.defaultStyleConfig,
      fontFamily: "sans-serif",
      fontSize: 56,
      bold: true,
      italic: true,
      shadowBlur: 4,
      shadowOffset: 4,
      bgType: "image" as const,
      bgBrightness: 80,
    };
    const ctx = r.canvas2d(1920, 1080);
    ctx.scale(1.5, 1.5);
    // 2.5 s: half-way through "over".
    r.frame.renderFrame(ctx, lines, style, 2.5, { bgImage: image }, 720);
    return ctx.canvas.toDataURL("image/png");
  });
  const dir = join(process.cwd(), "test-results", "render");
  mkdirSync(dir, { recursive: true });
  const png = Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64");
  writeFileSync(join(dir, "two_line_frame.png"), png);
  expect(png.subarray(1, 4).toString("ascii")).toBe("PNG");
});
