// Lyrics typed with real keys while a four-minute music video loads, confirmed with a real click soon after the last key,
// and saved: the project holds exactly what was typed. The keys and the click come from the X server
// (xdotool), as a user's do. The window takes them at once, but hands the page a key only once the page has
// handled the one before, while a click goes its own way: when the page's main thread stands still while keys
// are still coming, the click overtakes them and the lyrics are confirmed cut short. So nothing here waits for
// the page between the song's choice and the click. Each round is a fresh program. The song is a music video,
// as most come from the downloader: it loads for longer than the keys take even on a fast machine, which a
// round needs to prove anything.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { asReturningUser, type Browser, recordToasts, startApp, toastsSeen } from "./app";
import { chooseInFileDialog, requireXdotool } from "./dialogs";
import { REAL_SIZE, realMedia } from "./media-fixtures";

const LINES = ["Moonlight river flows", "Silver stars above", "Stars above the sea"];
const TYPED = LINES.join("\n");
// The keys that type it: a letter by its own name, a space and a line break by theirs.
const KEYS = [...TYPED].map((c) => (c === " " ? "space" : c === "\n" ? "Return" : c));
// 50 keys a second; the click comes this long after the last key.
const KEY_INTERVAL_MS = 20;
const CLICK_AFTER_MS = 300;

let song = "";
let registry = "";
let env: Record<string, string> = {};

beforeAll(async () => {
  requireXdotool("typing with real keys");
  song = realMedia(REAL_SIZE.mp4_1080p30_song);
  // The engine's media framework lists its plugins once and keeps the list in the user's cache, which is new
  // for every program here: the rounds share one list, made by a first program as a user's first run makes it.
  registry = mkdtempSync(join(tmpdir(), "mirolune-media-plugins-"));
  env = { GST_REGISTRY_1_0: join(registry, "registry.bin") };
  const app = await startApp(undefined, env);
  try {
    await app.browser.execute(() => document.createElement("video").canPlayType("video/mp4"));
  } finally {
    await app.close();
  }
}, 120_000);

afterAll(() => {
  if (registry) rmSync(registry, { recursive: true, force: true });
});

const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

/**
 * From now on the page notes, with the time, every typed key and every click it handles, when the song's
 * waveform begins to be made and when it is drawn, and each time its timers were held up over 100 ms (its main
 * thread stood still, or the machine gave it no time).
 */
async function notePage(browser: Browser): Promise<void> {
  await browser.execute(() => {
    const w = window as unknown as { __noted: [number, string][] };
    w.__noted = [];
    const note = (what: string) => w.__noted.push([Date.now(), what]);
    window.addEventListener(
      "keydown",
      (e) => {
        if (e.key.length === 1 || e.key === "Enter") note("key");
      },
      true,
    );
    window.addEventListener("click", (e) => note(`click on ${(e.target as Element).textContent}`), true);
    let making = false;
    new MutationObserver(() => {
      const now = document.querySelector('[data-track-lane="video"] [data-analysing]') !== null;
      if (now !== making) note(now ? "waveform begun" : "waveform drawn");
      making = now;
    }).observe(document.body, { childList: true, subtree: true });
    let tick = Date.now();
    setInterval(() => {
      const now = Date.now();
      if (now - tick > 100) note(`timers held up ${now - tick} ms`);
      tick = now;
    }, 20);
  });
}

interface Noted {
  /** Milliseconds after the song's choice. */
  at: number;
  what: string;
}

/** What the page noted from `since` on, each by its milliseconds after `since`. */
const notedSince = async (browser: Browser, since: number): Promise<Noted[]> =>
  (await browser.execute(() => (window as unknown as { __noted: [number, string][] }).__noted))
    .filter(([at]) => at >= since)
    .map(([at, what]) => ({ at: at - since, what }));

/** Gives the X server's keyboard to the program's window and rests the pointer on the button `label`. */
async function pointAtButton(browser: Browser, pid: number, label: string): Promise<string> {
  const window = xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n")[0];
  xdotool("windowfocus", "--sync", window);
  const middle = await browser.execute((text: string) => {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent === text);
    const r = button?.getBoundingClientRect();
    return r ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null;
  }, label);
  if (middle === null) throw new Error(`no button ${label}`);
  xdotool("mousemove", "--window", window, String(middle.x), String(middle.y));
  await browser.waitUntil(
    () =>
      browser.execute(
        (text: string) => document.hasFocus() && document.querySelector("button:hover")?.textContent === text,
        label,
      ),
    { timeout: 10_000, timeoutMsg: `the window has no keyboard, or the pointer is not on ${label}` },
  );
  return window;
}

/** What the page handled after the song's choice, in its order, for a failure's message. */
function story(noted: Noted[], sent: { lastKeyAt: number; clickAt: number }): string {
  const click = noted.findIndex((n) => n.what === "click on Confirm Lyrics");
  const keysBefore = noted.slice(0, click).filter((n) => n.what === "key").length;
  return [
    `${KEYS.length} keys sent 0 to ${sent.lastKeyAt} ms after the song's choice, the click at ${sent.clickAt} ms;`,
    click < 0
      ? "the page handled no click on Confirm Lyrics."
      : `the page handled the click after ${keysBefore} keys.`,
    "\nThe page noted (ms after the choice):",
    ...noted.filter((n) => n.what !== "key").map((n) => `\n  ${n.at} ${n.what}`),
    `\nkeys handled at: ${noted
      .filter((n) => n.what === "key")
      .map((n) => n.at)
      .join(" ")}`,
  ].join(" ");
}

it.each([1, 2, 3, 4, 5])(
  "round %i: three lines typed while the song loads, confirmed 300 ms after the last key, are saved whole",
  async () => {
    const app = await startApp(undefined, env);
    try {
      const b = app.browser;
      await asReturningUser(b, { ready: "[data-timeline]" });
      await recordToasts(b);
      await notePage(b);
      await b.$('[data-pane="lyrics"] textarea').click();
      await pointAtButton(b, app.pid, "Confirm Lyrics");
      expect(
        await b.execute(() => document.activeElement instanceof HTMLTextAreaElement),
        "the text area has the page's focus",
      ).toBe(true);

      // From the choice to the click, nothing waits for the page.
      await b.$('[data-timeline] [data-media-input="video"]').addValue(song);
      const chosenAt = Date.now();
      xdotool("key", "--delay", String(KEY_INTERVAL_MS), ...KEYS);
      const lastKeyAt = Date.now() - chosenAt;
      await new Promise((r) => setTimeout(r, CLICK_AFTER_MS));
      xdotool("click", "1");
      const clickAt = Date.now() - chosenAt;

      await b.waitUntil(
        async () => (await notedSince(b, chosenAt)).some((n) => n.what === "waveform drawn"),
        {
          timeout: 120_000,
          timeoutMsg: "the song's waveform was not drawn",
        },
      );
      // The confirmation shows the lines (it waits for keys still on their way).
      await b
        .waitUntil(async () => (await b.$$("[data-line-row]").length) > 0, { timeout: 30_000 })
        .catch(() => {});
      const noted = await notedSince(b, chosenAt);
      const told = story(noted, { lastKeyAt, clickAt });
      // Else the round proves nothing: the song was still loading from the first key to the last.
      const drawnAt = noted.find((n) => n.what === "waveform drawn")?.at ?? 0;
      expect(drawnAt, `the song had loaded before the last key: ${told}`).toBeGreaterThan(lastKeyAt);

      const target = join(app.home, "typed.json");
      await b.$('[data-header-menu="button"]').click();
      await b.$('[data-project="save"]').click();
      await chooseInFileDialog("Save File", target, "save");
      await b.waitUntil(async () => (await toastsSeen(b)).includes("Project saved successfully!"), {
        timeout: 20_000,
        timeoutMsg: "the project was not saved",
      });
      const saved = JSON.parse(readFileSync(target, "utf8")) as {
        lyricsInput: string;
        lines: { text: string }[];
      };
      expect(saved.lyricsInput, told).toBe(TYPED);
      expect(
        saved.lines.map((line) => line.text),
        told,
      ).toEqual(LINES);
      const rows = await b.$$("[data-line-row]").length;
      expect(rows, `the lyrics were not confirmed: ${told}`).toBe(LINES.length);
    } finally {
      await app.close();
    }
  },
  180_000,
);
