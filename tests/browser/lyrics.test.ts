// The lyrics panel in the web build: typing and confirming, the timing warning, the lock, edit and reset
// states, and imports of plain, timed and bilingual files.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { KEYS_SETTLED_MS } from "../../page/frame/typedKeys";
import { launchChromium } from "./chromium";
import { chooseFile, nextFrames, openEditor, toastTexts } from "./editorPage";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const pane = (page: Page) => page.locator('[data-pane="lyrics"]');
const textArea = (page: Page) => pane(page).locator("textarea");
const rows = (page: Page) => pane(page).locator("[data-line-row]");
const undoButton = (page: Page) => page.getByRole("button", { name: "Undo", exact: true });
const button = (page: Page, title: string) => pane(page).getByTitle(title, { exact: true });

const TIMED_LRC = "[00:01.00]First line here\n[00:03.50]Second line\n[01:05.25]Third one\n";

// From here on the page's timers and frames wait for the test to move its clock (the page's context must have
// installed it): the commit's delay is seen to the millisecond, and a commit that must not come has every
// chance to show. The clock stops a minute on, as after a pause of the user's: a busy machine's round trips
// never reach that far, and the clock cannot be stopped at a time already past.
const pauseClock = async (page: Page) => page.clock.pauseAt((await page.evaluate(() => Date.now())) + 60_000);

// Resolves once what the timers run so far changed has been rendered: the renderer's own work is a posted task,
// which this task follows.
const renderedAfterTimers = (page: Page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
      }),
  );

async function importTimed(page: Page): Promise<void> {
  await chooseFile(page, '[data-pane="lyrics"] [data-lyrics-file-input]', "song.lrc", TIMED_LRC);
  await rows(page).nth(2).waitFor();
}

describe("typing and confirming", () => {
  test("confirming within 500 ms commits the text once; the list shows it, and later edits survive", async () => {
    const page = await openEditor(browser, { prepare: (context) => context.clock.install() });
    await pauseClock(page);
    await textArea(page).fill("one two\n\nthree four");
    await pane(page).getByRole("button", { name: "Confirm Lyrics" }).click();
    // The confirmation waits for keys that may still be coming, far less than the commit's delay.
    await page.clock.runFor(KEYS_SETTLED_MS);
    await rows(page).nth(1).waitFor();
    expect(await rows(page).allTextContents()).toEqual(["1one two", "2three four"]);
    expect(await pane(page).locator("[data-verse-separator]").count()).toBe(1);

    // An edit right after the confirmation is an undo step; a second, late commit would have dropped it.
    await rows(page).nth(1).getByTitle("Remove verse break").click();
    expect(await undoButton(page).isEnabled()).toBe(true);
    // Every timer the typing may have left runs.
    await page.clock.runFor(1000);
    await renderedAfterTimers(page);
    expect(await undoButton(page).isEnabled(), "a late commit of the typed text dropped the edit").toBe(true);
    expect(await pane(page).locator("[data-verse-separator]").count()).toBe(0);
    await page.context().close();
  });

  test("a blank text cannot be confirmed, and confirming a text of blank rows leaves the panel editing", async () => {
    const page = await openEditor(browser);
    const confirm = pane(page).getByRole("button", { name: "Confirm Lyrics" });
    expect(await confirm.isDisabled()).toBe(true);
    await textArea(page).fill("   \n  ");
    expect(await confirm.isDisabled()).toBe(true);
    await page.context().close();
  });
});

describe("timed lyrics", () => {
  test("a timed LRC opens confirmed with times, seeks to the first syllable, and editing warns once", async () => {
    const page = await openEditor(browser, { prepare: (context) => context.clock.install() });
    await importTimed(page);
    expect(await rows(page).allTextContents()).toEqual([
      "1First line here0:01.0",
      "2Second line0:03.5",
      "3Third one1:05.3",
    ]);
    // Without media the first synced syllable is brought into view: the playhead sits at 1 s (200 px/s).
    await expect
      .poll(() => page.locator("[data-playhead]").evaluate((e) => (e as HTMLElement).style.left))
      .toBe("200px");

    await pane(page).getByTitle("Edit Lyrics", { exact: true }).click();
    await textArea(page).press("Control+End");
    await pauseClock(page);
    await textArea(page).type("xy");
    await expect.poll(() => toastTexts(page)).toEqual(["Editing lyric text will reset the current timing"]);
    // 500 ms after the last key the text is committed, and every time is gone from the timeline, with no
    // Confirm to commit it.
    const timedBlocks = page.locator("[data-timeline] [data-syl][data-start]");
    await page.clock.runFor(499);
    await renderedAfterTimers(page);
    expect(await timedBlocks.count(), "the text was committed before 500 ms had passed").toBeGreaterThan(0);
    await page.clock.runFor(1);
    await expect.poll(() => timedBlocks.count(), { message: "the text was not committed at 500 ms" }).toBe(0);
    await page.clock.resume();
    await pane(page).getByRole("button", { name: "Confirm Lyrics" }).click();
    await rows(page).nth(2).waitFor();
    expect(await rows(page).allTextContents()).toEqual(["1First line here", "2Second line", "3Third onexy"]);
    expect(await undoButton(page).isEnabled()).toBe(false);

    // After Edit the warning may show again, but only with synced lines. The first warning may still be up
    // or already gone (it lasts a few seconds): only a toast that was not there before counts.
    await page.locator("[data-toast-type]").evaluateAll((shown) => {
      for (const toast of shown) toast.setAttribute("data-shown-before", "");
    });
    await pane(page).getByTitle("Edit Lyrics", { exact: true }).click();
    await textArea(page).type("z");
    await expect.poll(() => textArea(page).inputValue()).toContain("z");
    await nextFrames(page);
    expect(await page.locator("[data-toast-type]:not([data-shown-before])").count()).toBe(0);
    await page.context().close();
  });

  test("reset when confirmed keeps the text and clears the times as one undo step", async () => {
    const page = await openEditor(browser);
    await importTimed(page);
    await button(page, "Reset All Sync Progress").click();
    await pane(page).getByRole("button", { name: "Confirm", exact: true }).click();
    expect(await textArea(page).inputValue()).toBe("First line here\nSecond line\nThird one");
    expect(await undoButton(page).isEnabled()).toBe(true);
    await undoButton(page).click();
    await pane(page).getByRole("button", { name: "Confirm Lyrics" }).click();
    expect(await rows(page).first().textContent()).toBe("1First line here0:01.0");
    await page.context().close();
  });
});

describe("lock, edit and reset while editing", () => {
  test("locking disables the text and its tools; reset while editing empties the text for good", async () => {
    const page = await openEditor(browser, { prepare: (context) => context.clock.install() });
    await textArea(page).fill("a long line that goes on and on and on past the limit\nsecond");
    // Locking commits at once: the timeline's lyrics slot counts the lines without waiting 500 ms (only for keys
    // that may still be coming).
    await pauseClock(page);
    await button(page, "Lock Editing").click();
    await page.clock.runFor(KEYS_SETTLED_MS);
    await renderedAfterTimers(page);
    expect(await page.locator("[data-lyrics-slot]").textContent()).toBe("Lyrics · 2 lines");
    expect(await textArea(page).isDisabled()).toBe(true);
    expect(await button(page, "Auto-split long lines into singable pieces").isDisabled()).toBe(true);
    expect(
      await button(page, "Import lyrics (.txt / .srt / .vtt / .lrc / .ass) — bilingual aware").isDisabled(),
    ).toBe(true);
    // Unlock: the committed text is still there and the split works.
    await page.clock.resume();
    await button(page, "Edit Lyrics").click();
    await button(page, "Auto-split long lines into singable pieces").click();
    expect((await textArea(page).inputValue()).split("\n").length).toBeGreaterThan(1);

    await button(page, "Reset All Sync Progress").click();
    await page.keyboard.press("Escape");
    expect(await textArea(page).inputValue()).not.toBe("");
    await button(page, "Reset All Sync Progress").click();
    await pane(page).getByRole("button", { name: "Confirm", exact: true }).click();
    expect(await textArea(page).inputValue()).toBe("");
    expect(await undoButton(page).isEnabled()).toBe(false);
    await page.context().close();
  });
});

describe("file import", () => {
  test("a plain text opens editing with the split hint counting the long rows", async () => {
    const page = await openEditor(browser);
    const text =
      "short row\nThis is a very long line, that goes on and on\nanother row that is far too long to sing";
    await chooseFile(page, '[data-pane="lyrics"] [data-lyrics-file-input]', "plain.txt", text);
    await pane(page).locator("[data-split-hint]").waitFor();
    expect(await pane(page).locator("[data-split-hint]").textContent()).toBe(
      "2 lines are too long to sing comfortably.",
    );
    expect(await textArea(page).inputValue()).toBe(text);
    await pane(page).getByRole("button", { name: "Split", exact: true }).click();
    expect(await pane(page).locator("[data-split-hint]").count()).toBe(0);
    expect((await textArea(page).inputValue()).split("\n").length).toBeGreaterThan(3);
    await page.context().close();
  });

  test("a bilingual SRT opens the language picker; cancelling changes nothing, a pick imports that side", async () => {
    const page = await openEditor(browser);
    const srt =
      "1\n00:00:01,000 --> 00:00:02,000\n愛してる\nI love you\n\n2\n00:00:03,000 --> 00:00:04,000\nさよなら\nGoodbye\n";
    const input = '[data-pane="lyrics"] [data-lyrics-file-input]';
    await chooseFile(page, input, "duet.srt", srt);
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await textArea(page).inputValue()).toBe("");

    await chooseFile(page, input, "duet.srt", srt);
    await dialog.getByRole("button").filter({ hasText: "I love you" }).click();
    await rows(page).nth(1).waitFor();
    expect(await rows(page).allTextContents()).toEqual(["1I love you0:01.0", "2Goodbye0:03.0"]);
    await page.context().close();
  });

  test("an empty file shows the import error with its reason and changes nothing", async () => {
    const page = await openEditor(browser);
    await textArea(page).fill("kept text");
    await chooseFile(page, '[data-pane="lyrics"] [data-lyrics-file-input]', "empty.lrc", "  \n");
    await expect
      .poll(() => toastTexts(page))
      .toEqual(["Could not import lyrics from this fileNo lyric cues found"]);
    expect(await textArea(page).inputValue()).toBe("kept text");
    await page.context().close();
  });
});
