// The live preview in Chromium: which rows each layout mode shows, nothing but the sync overlay while
// recording, the sweep moving without re-rendering, fullscreen on a double-click off the lyrics, and drag.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";
import { openPreviewHarness } from "./pages/preview/open";

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  // A pane 640 px wide: the stage's scale is 0.5.
  page = await browser.newPage({ viewport: { width: 900, height: 700 } });
  await openPreviewHarness(page, `${baseUrl()}/tests/browser/pages/preview/index.html?w=640&h=416`);
});
afterAll(async () => {
  await browser?.close();
});

// Four lines of one verse, each 2 s long with 0.5 s gaps: 1-3, 3.5-5.5, 6-8, 8.5-10.5.
async function project(style: Record<string, unknown>, t: number, extra: Record<string, unknown> = {}) {
  await page.evaluate(
    ({ style, t, extra }) => {
      const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
      const lines = ["one", "two", "three", "four"].map((w, i) =>
        h.line(`L${i}`, [w, "alpha", "beta"], 1 + i * 2.5, 3 + i * 2.5),
      );
      h.setProject(lines, { fontFamily: h.TEST_FAMILY, ...style }, t);
      (h.store as unknown as { setState: (s: unknown) => void }).setState(extra);
    },
    { style, t, extra },
  );
  await settle();
}

// Waits until the preview has drawn two frames in a row without a React commit between them: a store
// change is committed (and its layout effects, such as the line fit, have run) before the page draws again.
async function settle() {
  await page.evaluate(async () => {
    const h = (window as unknown as { harness: { commits: { count: number } } }).harness;
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    let seen = -1;
    while (seen !== h.commits.count) {
      seen = h.commits.count;
      await frame();
      await frame();
    }
  });
}

async function setTime(t: number) {
  await page.evaluate((t) => {
    const h = (
      window as unknown as { harness: { store: { getState: () => { setCurrentTime: (t: number) => void } } } }
    ).harness;
    h.store.getState().setCurrentTime(t);
  }, t);
}

/** The shown rows: their names and line ids, top to bottom. */
const rows = () =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll("[data-preview-line-id]"))
      .map((el) => ({
        name: el.getAttribute("data-preview-el"),
        id: el.getAttribute("data-preview-line-id"),
        top: el.getBoundingClientRect().top,
        active: el.querySelector('[data-preview-el="lyric-active"]') !== null,
      }))
      .sort((a, b) => a.top - b.top)
      .map(({ name, id, active }) => `${name}:${id}${active ? "" : ":idle"}`),
  );

describe("rows per layout mode", () => {
  test.each([
    ["one-row, a line being sung", { layoutMode: "one-row" }, 2, ["lyric-row-subtitle:L0"]],
    ["one-row, held in the gap inside the verse", { layoutMode: "one-row" }, 3.2, ["lyric-row-subtitle:L0"]],
    [
      "one-row, before the song: the first line comes in",
      { layoutMode: "one-row" },
      0.5,
      ["lyric-row-subtitle:L0"],
    ],
    ["two-rows, first pair", { layoutMode: "two-rows" }, 2, ["lyric-row-top:L0", "lyric-row-bottom:L1"]],
    ["two-rows, second pair", { layoutMode: "two-rows" }, 7, ["lyric-row-top:L2", "lyric-row-bottom:L3"]],
    [
      "multi-rows: the whole verse in four slots",
      { layoutMode: "multi-rows" },
      2,
      ["lyric-row-slot-0:L0", "lyric-row-slot-1:L1", "lyric-row-slot-2:L2", "lyric-row-slot-3:L3"],
    ],
    [
      "scroll: a window of three around the sung line",
      { layoutMode: "scroll", scrollVisibleLines: 3 },
      7,
      ["lyric-scroll-line-1:L1:idle", "lyric-scroll-line-2:L2", "lyric-scroll-line-3:L3:idle"],
    ],
    ["after the song nothing shows", { layoutMode: "one-row" }, 30, []],
  ])("%s", async (_name, style, t, expected) => {
    await project({ ...style, countdownStyle: "none", introStyle: "none" }, t);
    expect(await rows()).toEqual(expected);
  });
});

test("while recording no lyrics, countdown or intro card show, only the sync overlay", async () => {
  // At 0.5 s the first line is coming in, its countdown runs and the intro card is up.
  const shown = () =>
    page.evaluate(() =>
      ["lyric-layer", "countdown-numbers", "intro-card"].filter(
        (name) => document.querySelector(`[data-preview-el="${name}"]`) !== null,
      ),
    );
  await project(
    { countdownStyle: "numbers", countdownDuration: 3, introStyle: "center", introDuration: 8 },
    0.3,
    {
      songMeta: { title: "Song", composer: "", note: "" },
      lines: [],
    },
  );
  await page.evaluate(() => {
    const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
    const lines = [h.line("L0", ["one", "two"], 12, 14), h.line("L1", ["three"], 14.5, 16)];
    (h.store as unknown as { setState: (s: unknown) => void }).setState({ lines, currentTime: 10.5 });
  });
  await settle();
  // 1.5 s before the line: countdown "2"; the intro has ended; the line is coming in.
  expect(await shown()).toEqual(["lyric-layer", "countdown-numbers"]);
  await setTime(0.8);
  await settle();
  expect(await shown()).toEqual(["lyric-layer", "intro-card"]);

  await page.evaluate(() =>
    (window as unknown as { harness: { store: { setState: (s: unknown) => void } } }).harness.store.setState({
      isRecording: true,
    }),
  );
  await settle();
  expect(await shown()).toEqual([]);
  await setTime(10.5);
  await settle();
  expect(await shown()).toEqual([]);
  expect(await page.locator('[data-testid="sync-overlay"]').count()).toBe(1);
  await page.evaluate(() =>
    (window as unknown as { harness: { store: { setState: (s: unknown) => void } } }).harness.store.setState({
      isRecording: false,
      songMeta: { title: "", composer: "", note: "" },
    }),
  );
});

test("the sweep follows the clock by writing the overlay's clip, without a React commit", async () => {
  await project({ layoutMode: "two-rows", sweepFeather: 4 }, 1.5);
  // Let the first layout settle (fit, measurement, fonts ready).
  await page.evaluate(() => document.fonts.ready);
  await settle();
  const probe = () =>
    page.evaluate(() => {
      const overlay = document.querySelector<HTMLElement>(
        '[data-preview-el="lyric-row-top"] [data-preview-el="lyric-active-overlay"]',
      );
      const h = (window as unknown as { harness: { commits: { count: number } } }).harness;
      return {
        clip: overlay?.style.clipPath ?? "",
        mask: overlay?.style.maskImage ?? "",
        commits: h.commits.count,
      };
    });
  const before = await probe();
  const clips = new Set<string>();
  for (let i = 1; i <= 20; i++) {
    await setTime(1.5 + i * 0.05);
    const pr = await probe();
    clips.add(pr.clip);
  }
  const after = await probe();
  expect(after.commits).toBe(before.commits);
  expect(clips.size).toBe(20);
  expect(after.mask).toMatch(/^linear-gradient/);
  // Fully sung: open past the ink, no mask.
  await setTime(3);
  const done = await probe();
  expect(done.clip).toMatch(/^inset\(calc\(-50% - [\d.]+px\) -[\d.]+px/);
  expect(done.mask).toBe("none");
});

describe("scroll mode, paused: the track stays where the clock puts it when the stage changes size", () => {
  // Where the sung line's centre sits as a share of the stage's height.
  const sungLineAt = () =>
    page.evaluate(() => {
      const stage = document.querySelector('[data-preview-el="canvas-player"]')?.getBoundingClientRect();
      const row = document
        .querySelector('[data-preview-el="lyric-active"]')
        ?.closest("[data-preview-line-id]")
        ?.getBoundingClientRect();
      if (!stage || !row) return null;
      return { share: (row.top + row.height / 2 - stage.top) / stage.height, stageHeight: stage.height };
    });
  const setPane = (width: number, height: number) =>
    page.evaluate(
      ({ width, height }) => {
        const pane = document.querySelector<HTMLElement>('[data-pane="preview"]');
        if (pane) Object.assign(pane.style, { width: `${width}px`, height: `${height}px` });
      },
      { width, height },
    );
  const setAspect = (aspectPreset: string) =>
    page.evaluate((aspectPreset) => {
      const h = (
        window as unknown as {
          harness: { store: { getState: () => { updateStyleConfig: (p: unknown) => void } } };
        }
      ).harness;
      h.store.getState().updateStyleConfig({ aspectPreset });
    }, aspectPreset);

  // The sung line once the stage is `height` px high and nothing animates any more (the box animates its
  // width and ratio over 0.2 s); no clock update happens meanwhile.
  const settledAt = async (height: number) => {
    await expect
      .poll(async () => (await sungLineAt())?.stageHeight, { timeout: 10_000 })
      .toBeCloseTo(height, 0);
    await page.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((a) => a.effect?.getTiming().iterations !== Number.POSITIVE_INFINITY)
          .map((a) => a.finished),
      ),
    );
    await settle();
    return sungLineAt();
  };

  test.each([
    ["the pane narrows (stage 360 px high to 225)", 640, 416, 225, () => setPane(400, 416)],
    [
      "the preview ratio goes from 16:9 to 1:1 in a tall pane (360 px to 640)",
      640,
      800,
      640,
      () => setAspect("1:1"),
    ],
  ])("%s", async (_name, paneW, paneH, heightAfter, change) => {
    await setPane(paneW, paneH);
    await project(
      {
        layoutMode: "scroll",
        scrollVisibleLines: 5,
        positionX: 0,
        positionY: 0,
        aspectPreset: "16:9",
        countdownStyle: "none",
        introStyle: "none",
      },
      6.6,
    );
    const before = await settledAt(360);
    await change();
    const after = await settledAt(heightAfter);
    console.log(
      `scroll track ${_name}: sung line centre before ${JSON.stringify(before)} after ${JSON.stringify(after)}`,
    );
    await setPane(640, 416);
    await setAspect("16:9");
    if (!before || !after) throw new Error("no sung line in the scroll track");
    expect(after.stageHeight).not.toBeCloseTo(before.stageHeight, 0);
    expect(Math.abs(after.share - before.share) * after.stageHeight).toBeLessThanOrEqual(1);
  });
});

test("a double-click on a lyric row or on the fullscreen controls keeps the state; on the background it goes fullscreen and back", async () => {
  await project({ layoutMode: "one-row" }, 2);
  const isFullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
  // Counts the double-clicks that have passed the preview (the window sees them after its handler) and the
  // fullscreen requests and exits, which a handler makes at once; the switch itself comes a frame later.
  await page.evaluate(() => {
    const seen = { dblclicks: 0, toggles: 0 };
    Object.assign(window, { fullscreenSeen: seen });
    window.addEventListener("dblclick", () => seen.dblclicks++);
    const request = Element.prototype.requestFullscreen;
    Element.prototype.requestFullscreen = function (this: Element, options?: FullscreenOptions) {
      seen.toggles++;
      return request.call(this, options);
    };
    const exit = Document.prototype.exitFullscreen;
    Document.prototype.exitFullscreen = function (this: Document) {
      seen.toggles++;
      return exit.call(this);
    };
  });
  const seen = () =>
    page.evaluate(
      () => (window as unknown as { fullscreenSeen: { dblclicks: number; toggles: number } }).fullscreenSeen,
    );
  const handled = async (dblclicks: number) => {
    await expect.poll(async () => (await seen()).dblclicks).toBe(dblclicks);
    return (await seen()).toggles;
  };
  await page.locator('[data-preview-el="lyric-row-subtitle"] [data-preview-el="lyric-active"]').dblclick();
  expect(await handled(1)).toBe(0);
  expect(await isFullscreen()).toBe(false);

  await page.locator("[data-preview-box]").dblclick({ position: { x: 30, y: 30 } });
  await page.waitForFunction(() => document.fullscreenElement !== null);
  expect(await page.evaluate(() => document.fullscreenElement?.hasAttribute("data-preview-fullscreen"))).toBe(
    true,
  );
  // Two quick presses of play on the fullscreen control bar play and pause; they do not leave fullscreen.
  await page.locator("[data-preview-box]").hover();
  // Pressed beside its icon, which the first press swaps for the pause icon.
  await page
    .locator("[data-preview-controls] button")
    .first()
    .dblclick({ position: { x: 8, y: 20 } });
  expect(await handled(3)).toBe(1);
  expect(await isFullscreen()).toBe(true);
  await page.locator("[data-preview-box]").dblclick({ position: { x: 30, y: 30 } });
  await page.waitForFunction(() => document.fullscreenElement === null);
});

test("dragging the upper row of two-rows by 64 px at scale 0.5 adds 10 to its offset, past the panel's 50", async () => {
  await project({ layoutMode: "two-rows", row1OffsetX: 45, row1OffsetY: 0 }, 2);
  const target = page.locator('[data-preview-el="lyric-row-top"] [data-preview-el="lyric-active"]');
  const box = await target.boundingBox();
  if (!box) throw new Error("no upper row");
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 32, y, { steps: 2 });
  expect(await page.locator('[data-preview-el="position-drag-overlay"]').count()).toBe(1);
  await page.mouse.move(x + 64, y, { steps: 2 });
  await page.mouse.up();
  const style = await page.evaluate(
    () =>
      (
        window as unknown as {
          harness: { store: { getState: () => { styleConfig: Record<string, number> } } };
        }
      ).harness.store.getState().styleConfig,
  );
  expect([style.row1OffsetX, style.row1OffsetY, style.row2OffsetX]).toEqual([55, 0, 0]);
  expect(await page.locator('[data-preview-el="position-drag-overlay"]').count()).toBe(0);
});

describe("the line's layers and size", () => {
  const present = () =>
    page.evaluate(() =>
      ["lyric-active-base-stroke", "lyric-active-overlay-stroke", "lyric-idle-stroke"].filter(
        (name) => document.querySelector(`[data-preview-el="${name}"]`) !== null,
      ),
    );
  test.each([
    ["both outlines", {}, ["lyric-active-base-stroke", "lyric-active-overlay-stroke"]],
    ["strokeWidth 0: no outline on the sung part", { strokeWidth: 0 }, ["lyric-active-base-stroke"]],
    ["idleStrokeWidth 0: no outline under it", { idleStrokeWidth: 0 }, ["lyric-active-overlay-stroke"]],
  ])("%s", async (_name, style, expected) => {
    await project({ layoutMode: "one-row", ...style }, 2);
    expect(await present()).toEqual(expected);
  });

  test("a line 1.7 times wider than the frame shrinks to 0.6 of its size, and no further", async () => {
    // DejaVu Sans Mono advances 0.602 em: 86 characters at 21 px (42 units at s = 0.5) are 1.7 x 640 px.
    await page.evaluate(() => {
      const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
      const long = h.line("LONG", ["x".repeat(86)], 1, 3);
      h.setProject([long], { fontFamily: h.TEST_FAMILY, layoutMode: "one-row", alignment: "center" }, 2);
    });
    const px = () =>
      page
        .locator('[data-preview-el="lyric-active"]')
        .evaluate((el) => Number.parseFloat((el as HTMLElement).style.fontSize));
    await expect.poll(px).toBeCloseTo(21 * 0.6, 1);
    await settle();
    expect(await px()).toBeCloseTo(21 * 0.6, 1);
  });

  test("the translation's sweep is measured again when the line's font finishes loading", async () => {
    // A face whose file is held back: the line is first laid out and measured in the fallback face.
    let releaseFont = () => {};
    const held = new Promise<void>((resolve) => {
      releaseFont = resolve;
    });
    await page.route("**/DejaVuSansMono.ttf?late", async (route) => {
      await held;
      await route.continue();
    });
    await page.evaluate(() => {
      const face = new FontFace("Late Mono", "url(../render/DejaVuSansMono.ttf?late)");
      document.fonts.add(face);
      Object.assign(window, { lateFace: face });
      const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
      // Narrow letters, then wide ones: in the monospaced face the first word is 6 of 13 cells.
      const l = h.line("LATE", ["iiiiii", "WWWWWW"], 1, 3, { translation: "uno dos tres" });
      h.setProject(
        [l],
        { fontFamily: "Late Mono", layoutMode: "one-row", bilingualDisplay: "both", highlightMode: "sweep" },
        2,
      );
    });
    // At 2 s the first word has just been sung: the translation's cut sits at that word's share of the line.
    const cutShare = () =>
      page.evaluate(() => {
        const overlay = document.querySelector<HTMLElement>('[data-preview-el="translation-row-overlay"]');
        const row = document.querySelector<HTMLElement>('[data-preview-el="translation-row"]');
        const right = /inset\(calc\([^)]*\) ([\d.]+)px/.exec(overlay?.style.clipPath ?? "");
        const width = row?.offsetWidth ?? 0;
        return right && width > 0 ? (width - Number(right[1])) / width : null;
      });
    // First the cut as measured in the fallback face, the font's file still held back: there the narrow
    // letters of the first word take far less than 6 of 13 shares.
    await expect.poll(cutShare).not.toBeNull();
    await settle();
    const fallbackShare = await cutShare();
    expect(await page.evaluate(() => (window as unknown as { lateFace: FontFace }).lateFace.status)).toBe(
      "loading",
    );
    const near = (share: number | null) => Math.abs((share ?? 0) - 6 / 13) < 0.03;
    console.log(`translation cut in the fallback face: ${fallbackShare} of the row (monospaced: ${6 / 13})`);
    expect(near(fallbackShare)).toBe(false);
    releaseFont();
    await page.waitForFunction(() => document.fonts.check('16px "Late Mono"'));
    // The font has loaded: the cut moves to the loaded face's share, or stays at the fallback's.
    await expect.poll(cutShare, { timeout: 10_000 }).toSatisfy(near);
    await page.unroute("**/DejaVuSansMono.ttf?late");
  });

  test('"translation" display sweeps the translation alone as one syllable over the line\'s time', async () => {
    await page.evaluate(() => {
      const h = (window as unknown as { harness: Record<string, (...a: unknown[]) => unknown> }).harness;
      const l = h.line("TR", ["one", "two", "three", "four"], 1, 3, { translation: "uno dos" });
      h.setProject(
        [l],
        { fontFamily: h.TEST_FAMILY, layoutMode: "one-row", bilingualDisplay: "translation" },
        2,
      );
    });
    await settle();
    const fill = page.locator('[data-preview-el="lyric-active-base-fill"]');
    expect(await fill.textContent()).toBe("uno dos");
    // Half-way through the line the cut is half-way through the translation.
    const half = await page.evaluate(() => {
      const overlay = document.querySelector<HTMLElement>('[data-preview-el="lyric-active-overlay"]');
      const line = document.querySelector<HTMLElement>('[data-preview-el="lyric-active"]');
      return { clip: overlay?.style.clipPath ?? "", width: line?.offsetWidth ?? 0 };
    });
    const cut = /inset\(calc\([^)]*\) ([\d.]+)px/.exec(half.clip);
    expect(cut).not.toBeNull();
    expect(Number(cut?.[1])).toBeCloseTo(half.width / 2, -1);
  });
});
