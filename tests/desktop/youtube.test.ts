// YouTube import in the real desktop program under Xvfb, against a fake downloader placed in the
// application data folder's "ytdlp": an address imported from the header panel shows its progress, becomes
// a track with a waveform, and its subtitles become the lyrics; a cancelled import shows no toast; a subtitle
// track without cue text says there are none and keeps the list; a project save the system refuses shows
// the host's text.
import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { toneWavBytes } from "../browser/pages/wav";
import {
  asReturningUser,
  commandsSent,
  type DesktopApp,
  inPage,
  programTempFolder,
  recordMediaCommands,
  recordToasts as recordToastsIn,
  startApp,
  toastsSeen as toastsSeenIn,
} from "./app";
import { chooseInFileDialog } from "./dialogs";

const VIDEO_URL = "https://www.youtube.com/watch?v=vid00000001";
const LYRIC_ROWS = ["Twinkle twinkle little star", "How I wonder what you are"];
const VTT = `WEBVTT\nKind: captions\nLanguage: en\n\n00:00:00.500 --> 00:00:01.500\n${LYRIC_ROWS[0]}\n\n00:00:01.500 --> 00:00:02.800\n${LYRIC_ROWS[1]}\n`;
const SUB_LIST = `${JSON.stringify({ en: [{ ext: "vtt", name: "English", url: "https://www.youtube.com/api/timedtext?v=vid00000001&lang=en&fmt=vtt" }] })}|||${JSON.stringify(
  {
    en: [
      {
        ext: "vtt",
        name: "English",
        url: "https://www.youtube.com/api/timedtext?v=vid00000001&lang=en&kind=asr",
      },
    ],
    ja: [
      {
        ext: "vtt",
        name: "Japanese",
        url: "https://www.youtube.com/api/timedtext?v=vid00000001&lang=en&kind=asr&tlang=ja",
      },
    ],
  },
)}`;

let app: DesktopApp;
let home: string;
let fakeDir: string;

function control(fields: Record<string, unknown>) {
  writeFileSync(
    join(fakeDir, "fake-control.json"),
    JSON.stringify({
      media: join(home, "sample.mp4"),
      audioMedia: join(home, "sample.m4a"),
      title: "My Song: Live",
      subList: SUB_LIST,
      vtt: VTT,
      ...fields,
    }),
  );
}

const fakeRuns = (): string[][] =>
  existsSync(join(fakeDir, "fake-log.jsonl"))
    ? readFileSync(join(fakeDir, "fake-log.jsonl"), "utf8")
        .split("\n")
        .filter(Boolean)
        .map((l) => JSON.parse(l))
    : [];

beforeAll(async () => {
  home = mkdtempSync(join(tmpdir(), "mirolune-desktop-"));
  // What the real downloader delivers: H.264 video with AAC sound in MP4, and AAC alone in M4A.
  const tone = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"];
  const aac = ["-c:a", "aac", "-b:a", "64k"];
  const picture = ["-f", "lavfi", "-i", "testsrc=size=160x120:rate=10"];
  const quiet = ["-hide_banner", "-loglevel", "error", "-y"];
  execFileSync("ffmpeg", [
    ...quiet,
    ...picture,
    ...tone,
    ...["-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", ...aac],
    join(home, "sample.mp4"),
  ]);
  execFileSync("ffmpeg", [...quiet, ...tone, ...["-t", "3", ...aac], join(home, "sample.m4a")]);
  writeFileSync(join(home, "tone.wav"), toneWavBytes(2, 22050, 8000));
  fakeDir = join(home, "data", "com.mirolune.app", "ytdlp");
  mkdirSync(fakeDir, { recursive: true });
  copyFileSync("tests/desktop/fixtures/fake-yt-dlp", join(fakeDir, "yt-dlp"));
  execFileSync("chmod", ["755", join(fakeDir, "yt-dlp")]);
  control({ steps: [10, 35, 60, 85, 100], stepDelay: 1 });
  app = await startApp(home);
  const { browser } = app;
  // A returning user whose downloader was checked today.
  await asReturningUser(browser, {
    storage: { "mirolune.ytdlpUpdateCheckedAt": String(Date.now()) },
    ready: '[data-tour-target="import-media"]',
  });
  await recordToasts();
});

afterAll(async () => {
  await app?.close();
});

const recordToasts = () => recordToastsIn(app.browser);
const toastsSeen = () => toastsSeenIn(app.browser);

// Resolves with the whole text of the first toast since the last wait that holds `text`.
let toastsRead = 0;
async function waitForToast(text: string, timeout = 30_000): Promise<string> {
  let found = "";
  await app.browser.waitUntil(
    async () => {
      const seen = (await toastsSeen()).slice(toastsRead);
      const at = seen.findIndex((t) => t.includes(text));
      if (at >= 0) {
        found = seen[at];
        toastsRead += at + 1;
      }
      return found !== "";
    },
    { timeout, timeoutMsg: `no toast "${text}"; toasts: ${JSON.stringify(await toastsSeen())}` },
  );
  return found;
}

interface ImportSeen {
  /** The import's host events, in the order they reached the page. */
  events: string[];
  /** The downloader's commands the page sent to the host (youtube_*), in order. */
  commands: string[];
}

// From now on keeps, in the page, the import's host events and the downloader's commands the page sends.
const watchImport = `async () => {
  const ipc = window.__MIROLUNE_IPC__;
  const seen = { events: [], commands: [], listening: [] };
  seen.ended = new Promise((resolve) => { seen.end = resolve; });
  window.importSeen = seen;
  const send = window.fetch;
  seen.stop = () => { window.fetch = send; };
  const commands = "mirolune://localhost/ipc/";
  window.fetch = (input, init) => {
    const name = String(input).startsWith(commands) ? decodeURIComponent(String(input).slice(commands.length)) : "";
    if (name.startsWith("youtube_")) seen.commands.push(name);
    return send.call(window, input, init);
  };
  for (const event of ["youtube://progress", "youtube://done", "youtube://error", "youtube://cancelled"]) {
    const handler = ipc.transformCallback((e) => {
      seen.events.push(e.event);
      if (e.event !== "youtube://progress") seen.end();
    });
    seen.listening.push({ event, eventId: await ipc.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler }) });
  }
}`;

// Waits for the host's final event of the import, then for a round trip to the host (ending the listening)
// and two frames, and answers what was seen. Events reach the page in the order the host sent them, before
// the answer to a later command.
const importEnded = `async () => {
  const seen = window.importSeen;
  await seen.ended;
  for (const listening of seen.listening) await window.__MIROLUNE_IPC__.invoke("plugin:event|unlisten", listening);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  seen.stop();
  return { events: seen.events, commands: seen.commands };
}`;

// The percentages shown while an import runs, sampled until the import button comes back.
async function watchProgress(): Promise<string[]> {
  const seen: string[] = [];
  const { browser } = app;
  await browser.waitUntil(
    async () => {
      const state = await browser.execute(() => ({
        percent: document.querySelector('[data-youtube="percent"]')?.textContent ?? null,
        done: document.querySelector('[data-youtube="import"]') !== null,
      }));
      if (state.percent !== null && seen.at(-1) !== state.percent) seen.push(state.percent);
      return state.done && seen.length > 0;
    },
    { timeout: 60_000, interval: 50 },
  );
  return seen;
}

describe("media import from the header panel", () => {
  it("a file picked in the panel becomes an audio track", async () => {
    const { browser } = app;
    await browser.$('[data-tour-target="import-media"]').click();
    await browser.$('[data-media="drop-zone"]').waitForDisplayed();
    await browser.$('[data-media="file-input"]').addValue(join(home, "tone.wav"));
    await browser.$('[data-media="badge"]').waitForExist({ timeout: 15_000 });
    expect(await browser.$('[data-media="badge"]').getText()).toBe("1");
    await browser.$('[data-track-lane="audio"]').waitForExist({ timeout: 10_000 });
  });

  it("imports an address with progress, adds the track with its waveform, then turns its subtitles into lyrics", async () => {
    const { browser } = app;
    const field = browser.$('[data-youtube="url"]');
    await field.waitForDisplayed();
    await field.setValue(`  ${VIDEO_URL}  `);
    await recordMediaCommands(browser, ["youtube_read_chunk"]);
    await browser.$('[data-youtube="import"]').click();
    const shown = await watchProgress();
    const doneToast = await waitForToast("YouTube import complete");

    const percents = shown.map((p) => Number.parseInt(p, 10));
    console.log(`progress shown: ${shown.join(" ")}`);
    expect(percents.length).toBeGreaterThan(3);
    expect(percents).toEqual([...percents].sort((a, b) => a - b));
    // host events raise the bar to at most 95 until the file has been read; 100 only at the very end
    expect(Math.max(...percents.filter((p) => p !== 100))).toBe(95);
    expect(percents.slice(0, -1)).not.toContain(100);
    expect(percents.some((p) => p >= 30 && p < 95)).toBe(true);
    const importRun = fakeRuns().find(
      (args) => args.includes("--print-to-file") && !args.includes("--skip-download"),
    );
    expect(importRun?.at(-1)).toBe(VIDEO_URL);
    // the download goes to the user's own cache folder, never to a fixed name in the shared temporary folder
    expect(importRun?.[importRun.indexOf("-o") + 1]).toBe(
      join(programTempFolder(home), "mirolune_yt", "%(id)s.%(ext)s"),
    );
    expect(await field.getValue()).toBe("");
    expect(doneToast).toContain("My Song_ Live.mp4");

    // the track, its badge and its waveform
    await browser.$('[data-media="badge"]').waitForExist({ timeout: 10_000 });
    await browser.waitUntil(async () => (await browser.$('[data-media="badge"]').getText()) === "2");
    await browser.$('[data-track-lane="video"]').waitForExist({ timeout: 10_000 });
    await browser.waitUntil(
      () =>
        browser.execute(() => {
          const canvas = document.querySelector(
            '[data-track-lane="video"] canvas[data-waveform]',
          ) as HTMLCanvasElement | null;
          if (!canvas || canvas.width === 0 || canvas.height === 0) return false;
          const pixels = canvas.getContext("2d")?.getImageData(0, 0, canvas.width, canvas.height).data ?? [];
          let painted = 0;
          for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) painted += 1;
          return painted > 50;
        }),
      { timeout: 30_000, timeoutMsg: "the imported track's waveform was never drawn" },
    );
    // The shell copied its own download, the page read it in from that copy (no piece through the window's
    // commands) and the player plays it: the page sent none of its bytes back.
    const mediaCalls = await commandsSent(browser);
    const handOver = mediaCalls.filter((name) =>
      ["adopt", "open", "write", "close"].some((step) => name === `plugin:media|${step}`),
    );
    expect(handOver).toEqual(["plugin:media|adopt"]);
    expect(mediaCalls).not.toContain("youtube_read_chunk");

    // the subtitles of the imported video were listed on their own; the translation-only track is not offered
    const tracks = browser.$('[data-subtitles="tracks"]');
    await tracks.waitForExist({ timeout: 20_000 });
    const options = await browser.execute(() =>
      [...(document.querySelector('[data-subtitles="tracks"]') as HTMLSelectElement).options].map(
        (o) => o.textContent,
      ),
    );
    expect(options).toEqual(["English (manual)"]);
    await browser.$('[data-subtitles="import"]').click();
    await waitForToast("Lyrics imported from subtitles");
    const fetchRun = fakeRuns().find((args) => args.includes("--sub-langs"));
    expect([fetchRun?.includes("--write-subs"), fetchRun?.at(-1)]).toEqual([true, VIDEO_URL]);
    await browser.waitUntil(
      () =>
        browser.execute((rows: string[]) => {
          const pane = document.querySelector('[data-pane="lyrics"]') as HTMLElement | null;
          const text = `${pane?.textContent ?? ""}\n${(pane?.querySelector("textarea") as HTMLTextAreaElement | null)?.value ?? ""}`;
          return rows.every((row) => text.includes(row));
        }, LYRIC_ROWS),
      { timeout: 10_000, timeoutMsg: "the subtitle text never reached the lyrics panel" },
    );
    expect(await browser.$('[data-subtitles="tracks"]').isExisting()).toBe(false);
  });

  it("a cancelled import returns to the import button with no toast and no downloader update", async () => {
    const { browser } = app;
    control({ hang: true });
    const runsBefore = fakeRuns().length;
    const toastsBefore = (await toastsSeen()).length;
    if (!(await browser.$('[data-youtube="url"]').isDisplayed()))
      await browser.$('[data-tour-target="import-media"]').click();
    await browser.$('[data-youtube="url"]').setValue(VIDEO_URL);
    await inPage(browser, watchImport);
    await browser.$('[data-youtube="import"]').click();
    await browser.$('[data-youtube="cancel"]').waitForExist({ timeout: 10_000 });
    await browser.waitUntil(async () => fakeRuns().length > runsBefore, { timeout: 10_000 });
    await browser.$('[data-youtube="cancel"]').click();
    await browser.$('[data-youtube="import"]').waitForExist({ timeout: 15_000 });
    // The import's end is the host's last event of it; whatever it sends or the page does after that has
    // been heard and drawn once a round trip to the host and two frames have followed it.
    const seen = await inPage<{ value?: ImportSeen; rejected?: string }>(browser, importEnded);
    expect(seen.rejected).toBeUndefined();
    const { events, commands } = seen.value as ImportSeen;
    expect(events.filter((e) => e !== "youtube://progress")).toEqual(["youtube://cancelled"]);
    expect(events.at(-1)).toBe("youtube://cancelled");
    expect(commands).toEqual(["youtube_import_start", "youtube_import_cancel"]);
    expect((await toastsSeen()).slice(toastsBefore)).toEqual([]);
    expect(
      fakeRuns()
        .slice(runsBefore)
        .filter((args) => args.includes("--version")),
    ).toEqual([]);
    expect(await browser.$('[data-youtube="url"]').getValue()).toBe(VIDEO_URL);
  });

  it("a subtitle track whose cues hold no text says so and keeps the list", async () => {
    const { browser } = app;
    control({ vtt: "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n\n00:00:02.000 --> 00:00:03.000\n \n" });
    if (!(await browser.$('[data-youtube="url"]').isDisplayed()))
      await browser.$('[data-tour-target="import-media"]').click();
    await browser.$('[data-youtube="url"]').setValue(VIDEO_URL);
    await browser.$('[data-subtitles="list"]').click();
    await browser.$('[data-subtitles="tracks"]').waitForExist({ timeout: 20_000 });
    const lyricsBefore = await browser.execute(
      () =>
        (document.querySelector('[data-pane="lyrics"] textarea') as HTMLTextAreaElement | null)?.value ?? "",
    );
    await browser.$('[data-subtitles="import"]').click();
    await waitForToast("No subtitles found for this video");
    expect(await browser.$('[data-subtitles="tracks"]').isExisting()).toBe(true);
    expect(
      await browser.execute(
        () =>
          (document.querySelector('[data-pane="lyrics"] textarea') as HTMLTextAreaElement | null)?.value ??
          "",
      ),
    ).toBe(lyricsBefore);
    control({});
  });

  it("saves the project, and after the window reloads loads it back with both tracks from the media cache", async () => {
    const { browser } = app;
    const target = join(home, "saved", "song project.json");
    mkdirSync(join(home, "saved"), { recursive: true });
    if (await browser.$('[data-media="popover"]').isDisplayed()) await browser.keys("Escape");
    // the subtitle text waits in the lyrics panel: confirm it into lines
    await browser.$('//button[normalize-space()="Confirm Lyrics"]').click();
    await browser.$("[data-line-row]").waitForExist({ timeout: 10_000 });

    // a write the system refuses (no file can be made in /proc, not even by root) shows the host's text
    const toastsBefore = (await toastsSeen()).length;
    await browser.$('[data-header-menu="button"]').click();
    await browser.$('[data-project="save"]').click();
    await chooseInFileDialog("Save File", "/proc/song project.json", "save");
    const refused = await waitForToast("Could not save the project file.");
    console.log(`refused save: ${refused}`);
    expect(refused.replace("Could not save the project file.", "").trim()).not.toBe("");
    expect((await toastsSeen()).slice(toastsBefore)).toEqual([refused]);

    await browser.$('[data-header-menu="button"]').click();
    await browser.$('[data-project="save"]').click();
    await chooseInFileDialog("Save File", target, "save");
    await waitForToast("Project saved successfully!");
    const saved = JSON.parse(readFileSync(target, "utf8"));
    expect(saved.media.tracks.map((t: { name: string }) => t.name)).toEqual([
      "tone.wav",
      "My Song_ Live.mp4",
    ]);
    const savedText = saved.lines.map((l: { text: string }) => l.text).join("\n");
    for (const row of LYRIC_ROWS) expect(savedText).toContain(row);

    // everything in the window is gone after a reload; the media cache stays
    await browser.refresh();
    await browser.$('[data-header-menu="button"]').waitForExist({ timeout: 20_000 });
    toastsRead = 0;
    await recordToasts();
    expect(await browser.$('[data-media="badge"]').isExisting()).toBe(false);
    await browser.$('[data-header-menu="button"]').click();
    await browser.$('[data-project="file-input"]').addValue(target);
    await waitForToast("Project loaded successfully!");
    await browser.waitUntil(async () => (await browser.$('[data-media="badge"]').getText()) === "2", {
      timeout: 20_000,
    });
    await browser.$('[data-track-lane="video"]').waitForExist({ timeout: 10_000 });
    // the lyrics panel shows the loaded lines, confirmed
    await browser.waitUntil(
      async () =>
        (
          await browser.execute(() =>
            [...document.querySelectorAll("[data-line-row]")].map((r) => r.textContent ?? "").join("\n"),
          )
        ).includes(LYRIC_ROWS[0]),
      { timeout: 10_000, timeoutMsg: "the loaded lines never showed in the lyrics panel" },
    );
  });
});
