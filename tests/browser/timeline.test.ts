// The timeline in the web build: lyrics imported through the lyrics slot become blocks on the syllable lane;
// dragging a block or a boundary moves only page elements until the release, which is one undo step;
// Ctrl+wheel zooms around the playhead; Delete clears the selected lines' timing after asking.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { addToneTrack, chooseFile, countKeyUps, nextFrames, openEditor } from "./editorPage";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

// Line 1: one 1.0-1.5, two 1.5-2.0, three 2.0-2.6 (touching). Line 2: four 5.0-5.4, a gap, five 6.0-6.5.
const WORD_LRC = [
  "[00:01.00]<00:01.00>one <00:01.50>two <00:02.00>three<00:02.60>",
  "[00:05.00]<00:05.00>four<00:05.40> <00:06.00>five<00:06.50>",
].join("\n");

const block = (page: Page, l: number, k: number) => page.locator(`[data-syl="${l}-${k}"]`);
const titleOf = (page: Page, l: number, k: number) => block(page, l, k).getAttribute("title");
const styleLeft = (page: Page, selector: string) =>
  page.locator(selector).evaluate((e) => (e as HTMLElement).style.left);
const undoButton = (page: Page) => page.getByRole("button", { name: "Undo", exact: true });

async function withWordLyrics(): Promise<Page> {
  const page = await openEditor(browser);
  await chooseFile(page, "[data-timeline] [data-lyrics-file-input]", "words.lrc", WORD_LRC);
  await block(page, 1, 1).waitFor();
  return page;
}

async function center(page: Page, selector: string) {
  const box = await page.locator(selector).boundingBox();
  if (!box) throw new Error(`${selector} is not shown`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe("the syllable lane", () => {
  test("the lyrics slot's import reaches the lyrics panel, which opens confirmed", async () => {
    const page = await withWordLyrics();
    expect(await page.locator('[data-pane="lyrics"] [data-line-row]').allTextContents()).toEqual([
      "1one two three0:01.0",
      "2four five0:05.0",
    ]);
    expect(await page.locator("[data-lyrics-slot]").textContent()).toBe("Lyrics · 2 lines");
    expect(await titleOf(page, 1, 0)).toBe("four (5s - 5.4s) — double-click to edit");
    // 200 px per second: the block of 5.0-5.4 s starts at 1000 px and is 80 px wide.
    expect(
      await block(page, 1, 0).evaluate((e) => [
        (e as HTMLElement).style.left,
        (e as HTMLElement).style.width,
      ]),
    ).toEqual(["1000px", "80px"]);
    await page.context().close();
  });

  test("moving a block follows the pointer within its neighbours and changes the store once, on release", async () => {
    const page = await withWordLyrics();
    const from = await center(page, '[data-syl="1-0"]');
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 60, from.y, { steps: 6 });
    await page.mouse.move(from.x + 400, from.y, { steps: 6 });
    // Mid-drag: the block sits at its bound (the next syllable starts at 6.0 s), the store is untouched.
    expect(await styleLeft(page, '[data-syl="1-0"]')).toBe("1120px");
    expect(await titleOf(page, 1, 0)).toBe("four (5s - 5.4s) — double-click to edit");
    expect(await undoButton(page).isEnabled()).toBe(false);
    await page.mouse.move(from.x + 60, from.y, { steps: 3 });
    await page.mouse.up();
    expect(await titleOf(page, 1, 0)).toBe("four (5.3s - 5.7s) — double-click to edit");

    // One undo step brings it back, and there is no second one.
    await page.keyboard.press("Control+z");
    expect(await titleOf(page, 1, 0)).toBe("four (5s - 5.4s) — double-click to edit");
    expect(await undoButton(page).isEnabled()).toBe(false);
    await page.context().close();
  });

  test("a boundary drag stays 0.05 s inside both syllables and is one undo step", async () => {
    const page = await withWordLyrics();
    const handle = await center(page, '[data-boundary="0-0"]');
    await page.mouse.move(handle.x, handle.y);
    await page.mouse.down();
    await page.mouse.move(handle.x - 300, handle.y, { steps: 8 });
    expect(await styleLeft(page, '[data-syl="0-1"]')).toBe("210px");
    expect(await titleOf(page, 0, 1)).toBe("two (1.5s - 2s) — double-click to edit");
    await page.mouse.up();
    expect(await titleOf(page, 0, 0)).toBe("one (1s - 1.05s) — double-click to edit");
    expect(await titleOf(page, 0, 1)).toBe("two (1.05s - 2s) — double-click to edit");
    await page.keyboard.press("Control+z");
    expect(await titleOf(page, 0, 0)).toBe("one (1s - 1.5s) — double-click to edit");
    expect(await titleOf(page, 0, 1)).toBe("two (1.5s - 2s) — double-click to edit");
    await page.context().close();
  });

  test("Ctrl+A over the lane and Delete ask, then clear both lines' timing in one undo step", async () => {
    const page = await withWordLyrics();
    // Ctrl+A with the pointer elsewhere selects nothing here, so Delete asks nothing.
    await page.mouse.move(700, 200);
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    expect(await page.getByRole("dialog").count()).toBe(0);

    const lane = await page.locator("[data-syllable-lane]").boundingBox();
    if (!lane) throw new Error("no lane");
    await page.mouse.move(lane.x + 100, lane.y + lane.height - 10);
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("2 line(s) will have their sync timing cleared.");
    await dialog.getByRole("button", { name: "Delete Timing" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await page.locator("[data-syl]").count()).toBe(0);
    expect(await page.locator('[data-pane="lyrics"] [data-line-row]').allTextContents()).toEqual([
      "1one two three",
      "2four five",
    ]);

    await page.keyboard.press("Control+z");
    expect(await page.locator("[data-syl]").count()).toBe(5);
    expect(await undoButton(page).isEnabled()).toBe(false);
    await page.context().close();
  });

  test("with both lines selected, dragging one band moves both in one undo step", async () => {
    const page = await withWordLyrics();
    const lane = await page.locator("[data-syllable-lane]").boundingBox();
    if (!lane) throw new Error("no lane");
    await page.mouse.move(lane.x + 100, lane.y + lane.height - 10);
    await page.keyboard.press("Control+a");
    // The band's bar lies 36..44 px down in row 0; press it between two blocks' reach.
    const band = await page.locator('[data-band="0"]').boundingBox();
    if (!band) throw new Error("no band");
    await page.mouse.move(band.x + 20, band.y + band.height - 3);
    await page.mouse.down();
    await page.mouse.move(band.x + 120, band.y + band.height - 3, { steps: 8 });
    expect(await titleOf(page, 1, 1)).toBe("five (6s - 6.5s) — double-click to edit");
    await page.mouse.up();
    expect(await titleOf(page, 0, 0)).toBe("one (1.5s - 2s) — double-click to edit");
    expect(await titleOf(page, 1, 1)).toBe("five (6.5s - 7s) — double-click to edit");
    await page.keyboard.press("Control+z");
    expect(await titleOf(page, 0, 0)).toBe("one (1s - 1.5s) — double-click to edit");
    expect(await titleOf(page, 1, 1)).toBe("five (6s - 6.5s) — double-click to edit");
    expect(await undoButton(page).isEnabled()).toBe(false);
    await page.context().close();
  });

  test("a marquee selects the lines whose blocks it touches; Escape clears the selection", async () => {
    const page = await withWordLyrics();
    const lane = await page.locator("[data-syllable-lane]").boundingBox();
    if (!lane) throw new Error("no lane");
    // Row 0 holds line 1's blocks (200..520 px, 4..34 px down); line 2 sits in row 1.
    await page.mouse.move(lane.x + 150, lane.y + 2);
    await page.mouse.down();
    await page.mouse.move(lane.x + 450, lane.y + 30, { steps: 5 });
    expect(
      await page
        .locator("[data-band][data-marquee]")
        .evaluateAll((e) => e.map((b) => b.getAttribute("data-band"))),
    ).toEqual(["0"]);
    await page.mouse.up();
    expect(await page.locator("[data-band][data-selected]").count()).toBe(1);

    await page.keyboard.press("Delete");
    const dialog = page.getByRole("dialog");
    expect(await dialog.textContent()).toContain("1 line(s) will have their sync timing cleared.");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    expect(await page.locator("[data-syl]").count()).toBe(5);

    await page.keyboard.press("Escape");
    expect(await page.locator("[data-band][data-selected]").count()).toBe(0);
    await page.keyboard.press("Delete");
    expect(await page.getByRole("dialog").count()).toBe(0);
    await page.context().close();
  });

  test("a double-click edits a syllable's text: Enter saves it trimmed as one undo step, Escape leaves it", async () => {
    const page = await withWordLyrics();
    const field = page.getByRole("dialog").locator("input");
    await block(page, 1, 0).dblclick();
    expect(await field.inputValue()).toBe("four");
    await page.keyboard.type("  FOUR  ");
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect(await titleOf(page, 1, 0)).toBe("FOUR (5s - 5.4s) — double-click to edit");
    expect(await page.locator('[data-pane="lyrics"] [data-line-row="1"]').textContent()).toBe(
      "2FOUR five0:05.0",
    );

    await block(page, 1, 1).dblclick();
    await page.keyboard.type("changed");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect(await titleOf(page, 1, 1)).toBe("five (6s - 6.5s) — double-click to edit");

    await page.keyboard.press("Control+z");
    expect(await titleOf(page, 1, 0)).toBe("four (5s - 5.4s) — double-click to edit");
    expect(await undoButton(page).isEnabled()).toBe(false);
    await page.context().close();
  });

  test("lines brought in anew drop the selection: no ring, and Delete asks nothing", async () => {
    const page = await withWordLyrics();
    const lane = await page.locator("[data-syllable-lane]").boundingBox();
    if (!lane) throw new Error("no lane");
    await page.mouse.move(lane.x + 100, lane.y + lane.height - 10);
    await page.keyboard.press("Control+a");
    expect(await page.locator("[data-band][data-selected]").count()).toBe(2);

    // The same song again through the lyrics slot: new lines in the same places.
    await chooseFile(page, "[data-timeline] [data-lyrics-file-input]", "again.lrc", WORD_LRC);
    await expect.poll(() => titleOf(page, 1, 0)).toBe("four (5s - 5.4s) — double-click to edit");
    expect(await page.locator("[data-band]").count()).toBe(2);
    expect(await page.locator("[data-band][data-selected]").count()).toBe(0);
    await page.keyboard.press("Delete");
    expect(await page.getByRole("dialog").count()).toBe(0);
    await page.context().close();
  });

  test("Ctrl held over the timeline holds playback; a release after the focus left does not resume", async () => {
    const page = await withWordLyrics();
    const play = page.getByRole("button", { name: "Play", exact: true });
    const pause = page.getByRole("button", { name: "Pause", exact: true });
    const lane = await center(page, "[data-syllable-lane]");
    const keyUps = await countKeyUps(page);
    // After the page has handled the n-th release and drawn since, playback has not started again.
    const stillPaused = async (n: number) => {
      await expect.poll(keyUps).toBe(n);
      await nextFrames(page);
      expect(await play.count()).toBe(1);
      expect(await pause.count()).toBe(0);
    };

    await play.click();
    await page.mouse.move(lane.x, lane.y);
    await page.keyboard.down("Control");
    await play.waitFor();
    await page.keyboard.up("Control");
    await pause.waitFor();

    // The release is missed (the window lost the focus): a later release must not start playback.
    await page.keyboard.down("Control");
    await play.waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("blur")));
    await page.keyboard.up("Control");
    await stillPaused(2);

    // Nor does a release after playback was started and stopped again by hand.
    await play.click();
    await page.mouse.move(lane.x, lane.y);
    await page.keyboard.down("Control");
    await play.waitFor();
    await play.click();
    await pause.click();
    await page.keyboard.up("Control");
    await stillPaused(3);
    await page.context().close();
  });

  test("during playback the view follows the playhead and keeps it in the middle", async () => {
    const page = await openEditor(browser);
    const lrc = Array.from(
      { length: 10 },
      (_, i) => `[00:${String(2 * i + 1).padStart(2, "0")}.00]line ${i}`,
    ).join("\n");
    await chooseFile(page, "[data-timeline] [data-lyrics-file-input]", "long.lrc", lrc);
    await block(page, 9, 0).waitFor();
    // A click on line 6 (13 s) centres it; playing then keeps the playhead centred while the view scrolls.
    await page.locator('[data-pane="lyrics"] [data-line-row="6"]').click();
    const scroller = page.locator("[data-timeline-scroll]");
    const scrollBefore = await scroller.evaluate((e) => e.scrollLeft);
    await page.getByRole("button", { name: "Play", exact: true }).click();
    await expect
      .poll(() => scroller.evaluate((e) => e.scrollLeft), { timeout: 20_000 })
      .toBeGreaterThan(scrollBefore + 150);
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    const [scroll, half, playhead] = await scroller.evaluate((e) => [
      e.scrollLeft,
      e.clientWidth / 2,
      Number.parseFloat((document.querySelector("[data-playhead]") as HTMLElement).style.left),
    ]);
    expect(Math.abs(playhead - (scroll + half))).toBeLessThanOrEqual(3);

    // A seek 600 px left of the middle while playing: the view holds until the playhead reaches the middle,
    // also when the lines change meanwhile (here a verse break of the current line).
    await page.getByRole("button", { name: "Play", exact: true }).click();
    const view = await scroller.boundingBox();
    const band = await page.locator('[data-empty-band="audio"]').boundingBox();
    if (!view || !band) throw new Error("no timeline");
    await page.mouse.click(view.x + half - 600, band.y + band.height / 2);
    // The playhead reaches the middle 3 s of playback after the seek, so the lines change and the view is
    // read inside the page, two frames after the click's handler, with no round trips of a busy test between.
    const { held, scrollNow, playheadNow } = await page.evaluate(async () => {
      const scroller = document.querySelector("[data-timeline-scroll]") as HTMLElement;
      const playhead = () =>
        Number.parseFloat((document.querySelector("[data-playhead]") as HTMLElement).style.left);
      const held = scroller.scrollLeft;
      const verseBreak = Array.from(
        document.querySelectorAll<HTMLElement>('[data-pane="lyrics"] [title^="Start a new verse here"]'),
      )[0];
      verseBreak.click();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return { held, scrollNow: scroller.scrollLeft, playheadNow: playhead() };
    });
    expect(playheadNow).toBeLessThan(held + half - 100);
    expect(Math.abs(scrollNow - held)).toBeLessThanOrEqual(1);
    await page.getByRole("button", { name: "Pause", exact: true }).click();
    await page.context().close();
  });

  test("Ctrl+wheel zooms out by 20 px per second keeping the playhead's place on screen", async () => {
    const page = await withWordLyrics();
    // A click on the second line seeks to 5 s and brings it into view.
    await page.locator('[data-pane="lyrics"] [data-line-row="1"]').click();
    await expect.poll(() => styleLeft(page, "[data-playhead]")).toBe("1000px");
    const before = await page.locator("[data-playhead]").boundingBox();
    const lane = await center(page, "[data-syllable-lane]");
    await page.mouse.move(lane.x, lane.y);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, 100);
    await page.keyboard.up("Control");
    await expect.poll(() => styleLeft(page, "[data-playhead]")).toBe("900px");
    expect(await block(page, 1, 0).evaluate((e) => (e as HTMLElement).style.width)).toBe("72px");
    const after = await page.locator("[data-playhead]").boundingBox();
    expect(Math.abs((after?.x ?? 0) - (before?.x ?? 0))).toBeLessThanOrEqual(1);
    await page.context().close();
  });
});

// Columns of the audio lane's canvas (in CSS pixels from the content's left edge) that hold peak bars.
const peakColumns = (page: Page) =>
  page.locator('[data-track-lane="audio"] [data-waveform]').evaluate((canvas: HTMLCanvasElement) => {
    const ratio = canvas.width / canvas.clientWidth;
    const y = Math.round(canvas.height / 2 + 4 * ratio);
    const row = (canvas.getContext("2d") as CanvasRenderingContext2D).getImageData(
      0,
      y,
      canvas.width,
      1,
    ).data;
    const columns: number[] = [];
    for (let x = 0; x < canvas.width; x += Math.round(ratio)) {
      if (row[x * 4 + 2] > 100 && row[x * 4 + 3] > 0) columns.push(Math.round(x / ratio));
    }
    return columns;
  });

describe("a media track", () => {
  test("an audio file added through the empty slot shows its waveform; seeking, trimming at the cursor and undo", async () => {
    const page = await openEditor(browser);
    expect(await page.locator('[data-empty-slot="audio"]').textContent()).toBe("Import audio");
    await addToneTrack(page, 4, 12000);
    await expect.poll(async () => (await peakColumns(page)).length, { timeout: 20_000 }).toBeGreaterThan(700);
    expect(await page.locator("[data-analysing]").count()).toBe(0);
    // 4 s at 200 px per second: the bars end near 800 px.
    expect(Math.max(...(await peakColumns(page)))).toBeGreaterThan(790);

    // A press on the lane seeks to 2.5 s.
    const lane = await page.locator('[data-track-lane="audio"]').boundingBox();
    if (!lane) throw new Error("no audio lane");
    await page.mouse.click(lane.x + 500, lane.y + 60);
    await expect.poll(() => styleLeft(page, "[data-playhead]")).toBe("500px");

    // A right click on the playhead does nothing; beside it the menu opens with the clock as cursor.
    await page.mouse.click(lane.x + 500, lane.y + 60, { button: "right" });
    expect(await page.getByRole("menu").count()).toBe(0);
    await page.mouse.click(lane.x + 600, lane.y + 60, { button: "right" });
    const menu = page.getByRole("menu");
    expect(await menu.getByRole("menuitem", { name: "Untrim" }).isDisabled()).toBe(true);
    await menu.getByRole("menuitem", { name: "Trim end at cursor" }).click();
    await expect.poll(async () => Math.max(...(await peakColumns(page)))).toBeLessThan(510);

    await page.keyboard.press("Control+z");
    await expect.poll(async () => Math.max(...(await peakColumns(page)))).toBeGreaterThan(790);

    // A press on a menu item is the menu's alone: the lane under it does not seek.
    await page.mouse.click(lane.x + 700, lane.y + 60, { button: "right" });
    await page.getByRole("menu").getByRole("menuitem", { name: "Mute" }).click();
    await page.getByRole("menu").waitFor({ state: "detached" });
    expect(await styleLeft(page, "[data-playhead]")).toBe("500px");
    await page.mouse.click(lane.x + 700, lane.y + 60, { button: "right" });
    expect(await page.getByRole("menu").getByRole("menuitem", { name: "Unmute" }).count()).toBe(1);
    await page.context().close();
  });
});
