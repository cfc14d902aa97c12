// The style panel in the web build: each control changes the live preview at once, and the font picker
// offers the built-in families only.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
  page = await openEditor(browser);
  await page.locator('[data-pane="lyrics"] textarea').fill("HELLO WORLD\nSECOND LINE");
  await page.locator('[data-preview-el="lyric-idle"]').first().waitFor({ timeout: 10_000 });
});

afterAll(async () => {
  await browser?.close();
});

const stage = () => page.locator('[data-preview-el="canvas-player"]');
const stylePane = () => page.locator('[data-pane="style"]');

async function openTab(name: string) {
  await stylePane().getByRole("tab", { name }).click();
  return stylePane().getByRole("tabpanel").and(page.locator(":not([hidden])"));
}

interface Shot {
  width: number;
  height: number;
  /** RGB of the pixel at the given fractions of the width and height. */
  at: (fx: number, fy: number) => [number, number, number];
  data: Uint8ClampedArray;
}

/** The preview stage as the user sees it, decoded in the page. */
async function shoot(): Promise<Shot> {
  const png = await stage().screenshot();
  const { width, height, pixels } = await page.evaluate(
    async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
      ctx.drawImage(image, 0, 0);
      return {
        width: image.width,
        height: image.height,
        pixels: Array.from(ctx.getImageData(0, 0, image.width, image.height).data),
      };
    },
    `data:image/png;base64,${png.toString("base64")}`,
  );
  const data = Uint8ClampedArray.from(pixels);
  return {
    width,
    height,
    data,
    at: (fx, fy) => {
      const i = (Math.floor(fy * (height - 1)) * width + Math.floor(fx * (width - 1))) * 4;
      return [data[i], data[i + 1], data[i + 2]];
    },
  };
}

/** Share of pixels whose colour moved by more than 24 levels in some channel. */
function changedShare(a: Shot, b: Shot): number {
  if (a.width !== b.width || a.height !== b.height) return 1;
  let changed = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[i + c] - b.data[i + c]))) > 24) changed++;
  }
  return changed / (a.data.length / 4);
}

/** Pixels close to the given colour. */
function countColour(shot: Shot, [r, g, b]: [number, number, number]): number {
  let n = 0;
  for (let i = 0; i < shot.data.length; i += 4) {
    if (
      Math.abs(shot.data[i] - r) < 40 &&
      Math.abs(shot.data[i + 1] - g) < 40 &&
      Math.abs(shot.data[i + 2] - b) < 40
    )
      n++;
  }
  return n;
}

describe("style controls change the preview at once", () => {
  test("background colour and aspect", async () => {
    const tab = await openTab("Basic");
    await tab.getByLabel("Background Color:").fill("#c81e1e");
    const red = await shoot();
    expect(red.at(0.02, 0.02)).toEqual([200, 30, 30]);
    const ratio = async () => {
      const box = await stage().boundingBox();
      return box ? box.width / box.height : 0;
    };
    await tab.getByRole("button", { name: "1:1" }).click();
    await expect.poll(ratio).toBeCloseTo(1, 1);
    await tab.getByRole("button", { name: "16:9" }).click();
    await expect.poll(ratio).toBeCloseTo(16 / 9, 1);
  });

  test("text colour, font size and a preset reach the lyric rows", async () => {
    const tab = await openTab("Text");
    const before = await shoot();
    await tab.getByLabel("Upcoming Text").fill("#ffee00");
    const yellow = await shoot();
    expect(changedShare(before, yellow)).toBeGreaterThan(0.001);
    // The upcoming rows show at half strength over the red background set above (the tests share one page).
    expect(countColour(yellow, [228, 134, 15])).toBeGreaterThan(50);

    const row = page.locator('[data-preview-el="lyric-idle"]').first();
    const small = await row.boundingBox();
    const size = tab.getByLabel("Font Size (px)");
    await size.fill("80");
    await size.blur();
    await expect
      .poll(async () => (await row.boundingBox())?.height ?? 0)
      .toBeGreaterThan((small?.height ?? 0) * 1.3);

    await tab.getByRole("button", { name: "Mono" }).click();
    const silver = tab.getByRole("button", { name: /Silver/ });
    await silver.click();
    expect(await silver.getAttribute("aria-pressed")).toBe("true");
    const mono = await shoot();
    expect(changedShare(yellow, mono)).toBeGreaterThan(0.001);
    expect(countColour(mono, [228, 134, 15])).toBe(0);
  });

  test("display mode and alignment", async () => {
    const basic = await openTab("Basic");
    // One row shows only the line being sung, so nothing before the song starts.
    await basic.getByRole("combobox").nth(1).selectOption("one-row");
    await expect.poll(() => page.locator('[data-preview-el="lyric-idle"]').count()).toBe(0);
    await basic.getByRole("combobox").nth(1).selectOption("two-rows");
    await expect.poll(() => page.locator('[data-preview-el="lyric-idle"]').count()).toBe(2);

    // Alignment: every row hugs the chosen side of the frame.
    const sides = async () => {
      const frame = await stage().boundingBox();
      const rows = await page.locator('[data-preview-el="lyric-idle"]').evaluateAll((els) =>
        els.map((e) => {
          const r = e.getBoundingClientRect();
          return [r.left, r.right];
        }),
      );
      if (!frame) return "none";
      // Left and right alignment keep a margin of 120 of the 1280 design units.
      const near = (a: number, b: number) => Math.abs(a - b) < frame.width * 0.12;
      return rows
        .map(([l, r]) => (near(l, frame.x) ? "left" : near(r, frame.x + frame.width) ? "right" : "other"))
        .join(",");
    };
    await basic.getByRole("combobox").nth(2).selectOption("left");
    await expect.poll(sides).toBe("left,left");
    await basic.getByRole("combobox").nth(2).selectOption("right");
    await expect.poll(sides).toBe("right,right");
  });
});

test("the web build's font picker lists the six built-in fonts", async () => {
  await openTab("Text");
  await stylePane().locator("[data-font-picker] button").first().click();
  const options = await page.getByRole("option").allTextContents();
  expect(options.map((o) => o.trim())).toEqual([
    "System",
    "Montserrat (Whyte)",
    "Space Mono (Whyte Mono)",
    "Playfair Display (GrandSlang)",
    "Arial",
    "Courier",
  ]);
  await page.getByRole("option", { name: "Courier" }).click();
  await expect
    .poll(() =>
      page
        .locator('[data-preview-el="lyric-idle"]')
        .first()
        .evaluate((el) => getComputedStyle(el).fontFamily),
    )
    .toContain("Courier New");
  // Found by its text: in the website it may sit inside the inert desktop-only wrapper.
  expect(await stylePane().locator("button", { hasText: "Upload Font" }).isDisabled()).toBe(true);
});

test("a background image chosen from a file shows at once; the file it replaced and, after a new project, the last one are released", async () => {
  const basic = await openTab("Basic");
  await basic.getByRole("combobox").first().selectOption("image");
  const input = stylePane().locator('[data-testid="bg-image-input"]');
  const shownImage = () => stage().locator("img").getAttribute("src");
  // A one-colour PNG, made by the page's own canvas.
  const png = async (colour: string) =>
    Buffer.from(
      (
        await page.evaluate((colour) => {
          const canvas = document.createElement("canvas");
          canvas.width = 8;
          canvas.height = 8;
          const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
          ctx.fillStyle = colour;
          ctx.fillRect(0, 0, 8, 8);
          return canvas.toDataURL("image/png");
        }, colour)
      ).split(",")[1],
      "base64",
    );
  const loads = (url: string | null) =>
    page.evaluate(
      (url) =>
        url
          ? fetch(url).then(
              () => true,
              () => false,
            )
          : false,
      url,
    );

  await input.setInputFiles({ name: "red.png", mimeType: "image/png", buffer: await png("#ff0000") });
  await expect.poll(async () => (await shoot()).at(0.05, 0.05)).toEqual([255, 0, 0]);
  const first = await shownImage();
  expect(first).toMatch(/^blob:/);

  await input.setInputFiles({ name: "blue.png", mimeType: "image/png", buffer: await png("#0000ff") });
  await expect.poll(async () => (await shoot()).at(0.05, 0.05)).toEqual([0, 0, 255]);
  const second = await shownImage();
  expect([await loads(first), await loads(second)]).toEqual([false, true]);

  await page.locator('[data-header-menu="button"]').click();
  await page.getByRole("menuitem", { name: "New Project" }).click();
  await page.locator('[data-new-project="confirm"]').click();
  await expect.poll(() => stage().locator("img").count()).toBe(0);
  expect(await loads(second)).toBe(false);
});
