// The timeline in the real desktop program: a WAV added through the empty audio slot shows its waveform,
// a timed LRC imported through the lyrics slot opens the lyrics panel confirmed with blocks on the lane,
// and a dragged block comes back with one undo.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { toneWavBytes } from "../browser/pages/wav";
import { asReturningUser, clickAt, type DesktopApp, inPage, startApp } from "./app";

type Outcome<T> = { value: T } | { rejected: string };

const LRC = "[00:00.20]<00:00.20>la <00:00.60>di<00:00.90> <00:01.20>da<00:01.60>\n";

let app: DesktopApp;
let folder: string;

beforeAll(async () => {
  app = await startApp();
  folder = join(app.home, "media");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "tone.wav"), toneWavBytes(2, 22050, 12000));
  writeFileSync(join(folder, "song.lrc"), LRC);
  await asReturningUser(app.browser, { ready: "[data-timeline]" });
});

afterAll(async () => {
  await app?.close();
});

describe("the timeline in the desktop program", () => {
  // WebDriver answers the file chooser that a file input opens with the file it is sent: the same road as a
  // choice in the dialog that the slot's button opens.
  async function pickThrough(inputSelector: string, path: string): Promise<void> {
    await app.browser.$(inputSelector).addValue(path);
  }

  // Purple peak pixels in the waveform canvas, below the ruler.
  const waveformPixels = () =>
    inPage<Outcome<number>>(
      app.browser,
      `() => {
        const canvas = document.querySelector('[data-track-lane="audio"] [data-waveform]');
        if (!canvas) return -1;
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let purple = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i + 2] > 100 && data[i + 1] < 100 && data[i + 3] > 0) purple++;
        return purple;
      }`,
    );

  it("adds a WAV through the empty audio slot and draws its waveform", async () => {
    expect(await app.browser.$('[data-empty-slot="audio"]').getProperty("textContent")).toBe("Import audio");
    await pickThrough('[data-timeline] [data-media-input="audio"]', join(folder, "tone.wav"));
    await app.browser.$('[data-track-header="audio"]').waitForExist({ timeout: 15_000 });
    expect(await app.browser.$('[data-track-header="audio"]').getProperty("textContent")).toContain(
      "tone.wav",
    );
    await app.browser.waitUntil(
      async () => {
        const pixels = await waveformPixels();
        return "value" in pixels && pixels.value > 1000;
      },
      { timeout: 30_000, timeoutMsg: "the waveform was not drawn" },
    );
    expect(await app.browser.$("[data-analysing]").isExisting()).toBe(false);
  });

  it("imports a timed LRC through the lyrics slot: the panel opens confirmed and the lane shows blocks", async () => {
    await pickThrough("[data-timeline] [data-lyrics-file-input]", join(folder, "song.lrc"));
    await app.browser.$('[data-syl="0-2"]').waitForExist({ timeout: 15_000 });
    expect(await app.browser.$('[data-pane="lyrics"] [data-line-row="0"]').getProperty("textContent")).toBe(
      "1la di da0:00.2",
    );
    expect(await app.browser.$('[data-pane="lyrics"] textarea').isExisting()).toBe(false);
    expect(await app.browser.$('[data-syl="0-1"]').getAttribute("title")).toBe(
      "di (0.6s - 0.9s) — double-click to edit",
    );
  });

  it("drags a block and undoes the drag", async () => {
    const block = await app.browser.$('[data-syl="0-1"]');
    // 200 px per second: 40 px is 0.2 s, within the gap before "da" at 1.2 s.
    await app.browser
      .action("pointer")
      .move({ origin: block })
      .down()
      .move({ origin: "pointer", x: 20, y: 0, duration: 100 })
      .move({ origin: "pointer", x: 20, y: 0, duration: 100 })
      .up()
      .perform();
    expect(await block.getAttribute("title")).toBe("di (0.8s - 1.1s) — double-click to edit");
    await app.browser.keys(["Control", "z"]);
    await app.browser.keys(["Control"]);
    await app.browser.waitUntil(
      async () => (await block.getAttribute("title")) === "di (0.6s - 0.9s) — double-click to edit",
      { timeout: 5_000, timeoutMsg: "the undo did not restore the block" },
    );
  });

  // Seen once in the media table: the press landed on the "generating" cover, which went as the analysis ended
  // between the press's pointer and mouse events, and the engine sent no mouse press at all.
  it("a press on a lane whose waveform is being made seeks there, though the cover goes as it is pressed", async () => {
    const b = app.browser;
    // The shell's decoding of the new song's sound is held, so that the lane keeps its cover.
    await b.execute(() => {
      const w = window as unknown as { releaseSound: () => void };
      const held = new Promise<void>((resolve) => {
        w.releaseSound = resolve;
      });
      const send = window.fetch.bind(window);
      window.fetch = async (input, init) => {
        const url = input instanceof Request ? input.url : String(input);
        if (decodeURIComponent(url).endsWith("plugin:media|sound")) await held;
        return send(input, init);
      };
    });
    writeFileSync(join(folder, "tone2.wav"), toneWavBytes(2, 22050, 8000));
    await b.$('[data-track-lane="audio"] [data-media-input="audio"]').addValue(join(folder, "tone2.wav"));
    await b.$("[data-analysing]").waitForExist({ timeout: 15_000 });
    // The cover goes at the press's pointer event, as the analysis's end would take it; it comes back once the
    // press is over, for the page to take away itself.
    await b.execute(() => {
      window.addEventListener(
        "pointerdown",
        () => {
          const cover = document.querySelector("[data-analysing]");
          const parent = cover?.parentNode;
          if (!cover || !parent) return;
          const next = cover.nextSibling;
          cover.remove();
          window.addEventListener("mouseup", () => parent.insertBefore(cover, next), {
            capture: true,
            once: true,
          });
        },
        { capture: true, once: true },
      );
    });
    const lane = await b.execute(() => {
      const r = (document.querySelector('[data-track-lane="audio"]') as HTMLElement).getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top) };
    });
    // 200 px per second: 1.5 s.
    await clickAt(b, { x: lane.x + 300, y: lane.y + 60 });
    try {
      await b.waitUntil(
        async () =>
          (await b.execute(() => (document.querySelector("[data-playhead]") as HTMLElement).style.left)) ===
          "300px",
        { timeout: 5_000, timeoutMsg: "the press on the covered lane did not seek" },
      );
    } finally {
      await b.execute(() => (window as unknown as { releaseSound: () => void }).releaseSound());
    }
    await b.$("[data-analysing]").waitForExist({ reverse: true, timeout: 30_000 });
  });
});
