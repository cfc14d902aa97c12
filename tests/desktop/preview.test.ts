// The preview in the real desktop program under Xvfb: a custom font imported through the native open dialog,
// selected, drawn by the preview and removed again; then a song, two lyric lines and a word-by-word sync
// session timed with Space presses while the song plays. Also: a Korean lyric draws real glyphs.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { toneWavBytes } from "../browser/pages/wav";
import {
  asReturningUser,
  type DesktopApp,
  inPage,
  mediaElementStates,
  recordMediaEvents,
  startApp,
  tapSpace,
  withMediaStates,
} from "./app";
import { chooseInFileDialog, requireXdotool } from "./dialogs";

let app: DesktopApp;

beforeAll(async () => {
  app = await startApp();
  const b = app.browser;
  await b.setWindowRect(null, null, 1440, 900);
  await asReturningUser(b);
  await b.$("[data-preview-box]").waitForExist({ timeout: 20_000 });
});

afterAll(async () => {
  await app?.close();
});

async function openStyleTab(name: string): Promise<void> {
  for (const tab of await app.browser.$$('[role="tab"]')) {
    if ((await tab.getText()).trim() === name) {
      await tab.click();
      return;
    }
  }
  throw new Error(`no style tab named ${name}`);
}

async function enterLyrics(text: string): Promise<void> {
  const b = app.browser;
  const area = b.$('[data-pane="lyrics"] textarea');
  // Confirmed lyrics show as a list: back to the text first.
  if (!(await area.isExisting())) await b.$('[data-pane="lyrics"] [title="Edit Lyrics"]').click();
  await area.waitForExist();
  // As a paste: the whole text at once through the field's input event.
  await b.execute(
    (el, value) => {
      const field = el as unknown as HTMLTextAreaElement;
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")?.set?.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    },
    await area,
    text,
  );
  await b.$("button=Confirm Lyrics").click();
  // Rows of earlier lyrics may still stand: wait for the first row of these.
  const firstWord = text.split(/\s/)[0];
  await b.waitUntil(
    async () =>
      b.execute(
        (word) => document.querySelector("[data-preview-line-id]")?.textContent?.includes(word) === true,
        firstWord,
      ),
    { timeout: 10_000, timeoutMsg: `the preview does not show the lyrics starting with "${firstWord}"` },
  );
}

/** The first lyric line element of the preview: its drawn family, its width and whether that face is loaded. */
const currentFontLabel = () =>
  app.browser.execute(() => document.querySelector("[data-font-current]")?.textContent ?? "");

const lyricFont = () =>
  app.browser.execute(() => {
    const el = document.querySelector<HTMLElement>(
      '[data-preview-el="lyric-idle"], [data-preview-el="lyric-active"]',
    );
    if (!el) return null;
    const family = getComputedStyle(el).fontFamily;
    const name = family.replace(/^"|"$/g, "");
    const loaded = Array.from(document.fonts).some(
      (face) => face.family.replace(/^"|"$/g, "") === name && face.status === "loaded",
    );
    return { family, width: el.getBoundingClientRect().width, loaded };
  });

describe("the preview in the desktop program", () => {
  it("imports a font through the open dialog, draws the lyrics with it, and returns to System once it is removed", async () => {
    requireXdotool("importing a font through the open dialog");
    const b = app.browser;
    await enterLyrics("Testing the font\nsecond row");
    const before = await lyricFont();
    expect(before?.family).toBe("system-ui");

    const folder = join(app.home, "fonts-in");
    mkdirSync(folder, { recursive: true });
    const fontFile = join(folder, "Preview Serif.ttf");
    copyFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", fontFile);
    await openStyleTab("Text");
    await b.$("button=Upload Font").click();
    await chooseInFileDialog("Open File", fontFile, "open");

    await b.waitUntil(async () => (await lyricFont())?.family.includes("MiroLuneCustom-") === true, {
      timeout: 15_000,
      timeoutMsg: "the preview did not switch to the imported font",
    });
    const after = await lyricFont();
    expect(after?.loaded).toBe(true);
    // A serif bold face is wider than the system face for the same text.
    expect(after?.width).toBeGreaterThan((before?.width ?? 0) + 2);
    expect(await currentFontLabel()).not.toBe("System");
    expect(await b.$("[data-font-current]").getCSSProperty("font-family")).toMatchObject({
      value: expect.stringContaining("mirolunecustom-"),
    });

    // Remove it from the picker's list: bin, then Confirm.
    await b.$("[data-font-picker] > button").click();
    await b.$("[data-font-remove]").click();
    await b.$("[data-font-remove-confirm]").click();

    await b.waitUntil(async () => (await currentFontLabel()) === "System", {
      timeout: 10_000,
      timeoutMsg: "the picker did not return to System",
    });
    expect((await lyricFont())?.family).toBe("system-ui");
    const stored = await inPage<{ value: unknown[] }>(
      b,
      `() => window.__MIROLUNE_IPC__.invoke("list_custom_fonts", {})`,
    );
    expect(stored).toEqual({ value: [] });
    expect(await b.execute(() => document.head.querySelectorAll("style[data-mirolune-font]").length)).toBe(0);
  });

  it("times every syllable of two lines with Space presses while the song plays", async () => {
    const b = app.browser;
    const wav = join(app.home, "song.wav");
    // Long enough that the song cannot end (and rewind the clock) while the keys are pressed.
    writeFileSync(wav, toneWavBytes(60, 22050, 4000));
    await recordMediaEvents(b);
    const input = b.$('input[data-media-input="audio"]');
    await input.waitForExist();
    // The timeline's hidden file input, shown so the driver may hand it the file as the file chooser would.
    await b.execute((el) => (el as unknown as HTMLElement).classList.remove("hidden"), await input);
    await input.addValue(wav);
    await b.waitUntil(
      async () => b.execute(() => document.querySelector('[data-testid="master-media"]') !== null),
      {
        timeout: 15_000,
        timeoutMsg: "the song was not loaded",
      },
    );

    await enterLyrics("one two\nthree four");
    await b.$('[title="Start lyric sync"]').click();
    await b.$("button*=Word by word").click();
    await b.$('[data-testid="sync-overlay"]').waitForExist({ timeout: 5_000 });
    // While recording the preview shows the sync overlay and no lyric rows.
    expect(await b.$$("[data-preview-line-id]").length).toBe(0);

    // The song has started playing before the first press (a busy machine may take a while to start it), and
    // the page's clock follows it: the stamps are the clock's time, which the page takes from the song once per
    // drawn frame.
    await withMediaStates(
      b,
      b.waitUntil(
        async () =>
          b.execute(() => {
            const song = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null;
            const playhead = document.querySelector("[data-playhead]") as HTMLElement | null;
            return (song?.currentTime ?? 0) > 0.3 && Number.parseFloat(playhead?.style.left || "0") > 0;
          }),
        {
          timeout: 15_000,
          timeoutMsg: "the song did not start playing, or the page's clock did not follow it",
        },
      ),
    );
    const playheadLeft = () =>
      b.execute(() =>
        Number.parseFloat((document.querySelector("[data-playhead]") as HTMLElement).style.left || "0"),
      );
    // The next press comes once the page's clock has moved on from this one.
    for (let i = 0; i < 4; i++) await tapSpace(b, playheadLeft, `press ${i + 1}`);
    await b.releaseActions();
    await b.keys("Escape");
    await b.waitUntil(async () => (await b.$$('[data-testid="sync-overlay"]').length) === 0, {
      timeout: 5_000,
    });

    const blocks = await b.execute(() =>
      Array.from(document.querySelectorAll<HTMLElement>("[data-syl]")).map((el) => ({
        syl: el.dataset.syl,
        start: el.dataset.start === undefined ? null : Number(el.dataset.start),
        end: el.dataset.end === undefined ? null : Number(el.dataset.end),
      })),
    );
    expect(blocks.map((x) => x.syl).sort()).toEqual(["0-0", "0-1", "1-0", "1-1"]);
    for (const block of blocks) {
      expect(block.start).not.toBeNull();
      expect(block.end).not.toBeNull();
      // The clock follows the song once per drawn frame, so a short press may start and end on one frame.
      expect(block.end as number).toBeGreaterThanOrEqual(block.start as number);
    }
    const starts = blocks
      .sort((x, y) => (x.syl ?? "").localeCompare(y.syl ?? ""))
      .map((x) => x.start as number);
    // The presses came about half a second apart while the song played: each syllable starts later.
    const states = await mediaElementStates(b);
    for (let i = 1; i < starts.length; i++)
      expect(starts[i], `starts ${starts}; ${states}`).toBeGreaterThan(starts[i - 1]);
  });

  it("draws Korean with real glyphs, not empty boxes", async () => {
    const differs = await app.browser.execute(() => {
      const draw = (text: string) => {
        const c = document.createElement("canvas");
        c.width = 200;
        c.height = 60;
        const ctx = c.getContext("2d") as CanvasRenderingContext2D;
        ctx.font = "40px system-ui";
        ctx.fillText(text, 10, 45);
        return Array.from(ctx.getImageData(0, 0, 200, 60).data);
      };
      // Without a Hangul font both syllables draw the same missing-glyph box, so swapping them changes nothing.
      const one = draw("한글");
      const swapped = draw("글한");
      return one.some((v, i) => v !== swapped[i]) && one.some((v) => v !== 0);
    });
    expect(differs).toBe(true);
  });
});
