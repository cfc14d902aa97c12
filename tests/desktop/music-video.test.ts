// A music video made in the real desktop program as a user makes one: a 30-second 1080p H.264/AAC MP4 (as the
// downloader hands it over) added through the timeline's video slot, the lyrics typed while it loads, every word
// timed with Space presses while the video plays, and an export with the video as the background. Every key
// typed reaches the lyrics; each stamp is the clock's time at its press; a frame of the export shows the lyrics
// over the video's picture. Throughout, the engine's own decoding of sound is held open, as it was seen to stall
// for good: the waveform and the export's sound come from the shell's decoding of the video.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { formatLineTime } from "../../page/editor/lyrics/panel/formatLineTime";
import { ZOOM_START } from "../../page/editor/timeline/zoom";
import {
  clickAt,
  type DesktopApp,
  engineSoundDecodes,
  exportFromDialog,
  holdEngineSoundDecoding,
  meanVolume,
  mediaElementStates,
  recordMediaEvents,
  recordToasts,
  startWithExportFolder,
  tapSpace,
  toastsSeen,
  watchExportLog,
  withMediaStates,
} from "./app";
import { PICTURE_RGB, REAL_SIZE, realMedia, rgbFrame } from "./media-fixtures";

// Two lines of long words: more than the twenty keys after which keys were once lost, and few presses, so
// that the lyrics end early in the video and the export (cut after them) stays short.
const LINES = ["Shimmering city nightlights", "Everlasting harmonies"];
const WORDS = LINES.map((line) => line.split(" "));
const ENTER = "\uE007";

let app: DesktopApp;
let outDir: string;
let video: string;

beforeAll(async () => {
  video = realMedia(REAL_SIZE.mp4_1080p30);
  ({ app, outDir } = await startWithExportFolder("[data-timeline]"));
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
  await holdEngineSoundDecoding(app.browser);
}, 300_000);

afterAll(async () => {
  await app?.close();
});

// The page's clock in seconds, as the timeline's playhead shows it (the timeline keeps its first zoom).
const clock = () =>
  app.browser.execute(
    (zoom: number) =>
      Number.parseFloat(
        (document.querySelector("[data-playhead]") as HTMLElement | null)?.style.left || "0",
      ) / zoom,
    ZOOM_START,
  );

const videoTime = () =>
  app.browser.execute(
    () =>
      (document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null)?.currentTime ?? -1,
  );

// Notes, from now on, when the first key reached the page and when the added video had been analysed (its
// track in the timeline, no longer marked as being analysed).
const watchLoading = () =>
  app.browser.execute(() => {
    const w = window as unknown as { __loading: { firstKey: number; keys: number; analysed: number } };
    const seen = { firstKey: -1, keys: 0, analysed: -1, analysing: false };
    w.__loading = seen;
    document.addEventListener(
      "keydown",
      () => {
        if (seen.firstKey < 0) seen.firstKey = performance.now();
        seen.keys++;
      },
      true,
    );
    const watch = new MutationObserver(() => {
      const track = document.querySelector('[data-track-lane="video"]');
      const analysing = document.querySelector('[data-track-lane="video"] [data-analysing]') !== null;
      seen.analysing ||= analysing;
      if (track && seen.analysing && !analysing && seen.analysed < 0) {
        seen.analysed = performance.now();
        watch.disconnect();
      }
    });
    watch.observe(document.body, { childList: true, subtree: true });
  });

// The frame of the export at `t` seconds, 1920 × 1080 RGB.
const frameAt = (file: string, t: number): Buffer => rgbFrame(file, { atSec: t });

// Pixels of the frame in the rows [top, bottom) whose colour passes `test`, and the region's mean colour.
function region(
  frame: Buffer,
  top: number,
  bottom: number,
  test: (r: number, g: number, b: number) => boolean,
) {
  let count = 0;
  const sum = [0, 0, 0];
  for (let y = top; y < bottom; y++)
    for (let x = 0; x < 1920; x++) {
      const p = (y * 1920 + x) * 3;
      if (test(frame[p], frame[p + 1], frame[p + 2])) count++;
      for (let c = 0; c < 3; c++) sum[c] += frame[p + c];
    }
  const n = (bottom - top) * 1920;
  return { count, mean: sum.map((v) => Math.round(v / n)) };
}

it("adds a 1080p music video, takes the lyrics typed while it loads, times every word and exports them over it", async () => {
  const b = app.browser;
  await watchLoading();
  await b.$('[data-timeline] [data-media-input="video"]').addValue(video);
  // Typed at once, while the video is measured, stored and analysed.
  const area = b.$('[data-pane="lyrics"] textarea');
  await area.addValue(LINES.join(ENTER));
  const loading = await b.execute(() => (window as unknown as { __loading: object }).__loading);
  await b
    .$('[data-track-header="video"]')
    .waitForExist({ timeout: 60_000, timeoutMsg: "the video was not added" });
  await b.waitUntil(
    async () =>
      (await b.execute(() => (window as unknown as { __loading: { analysed: number } }).__loading)).analysed >
      0,
    { timeout: 60_000, timeoutMsg: "the video's sound was not analysed" },
  );
  const loaded = await b.execute(() => (window as unknown as { __loading: object }).__loading);
  console.log(
    `typing and loading (ms of the page's clock): ${JSON.stringify(loaded)}, after typing ${JSON.stringify(loading)}`,
  );
  expect(await area.getValue(), "the text area holds every key typed").toBe(LINES.join("\n"));
  const timing = loaded as { firstKey: number; analysed: number };
  expect(timing.firstKey, "the typing began before the video was analysed").toBeLessThan(timing.analysed);

  // Word by word: the video starts playing and the page's clock follows it before the first press.
  const record = b.$('[title="Start lyric sync"]');
  await b.waitUntil(() => record.isEnabled(), { timeout: 30_000, timeoutMsg: "sync never became possible" });
  await record.click();
  await b.$("button*=Word by word").click();
  const overlay = b.$('[data-testid="sync-overlay"]');
  await overlay.waitForExist({ timeout: 10_000 });
  await withMediaStates(
    b,
    b.waitUntil(async () => (await videoTime()) > 0.3 && (await clock()) > 0.3, {
      timeout: 20_000,
      timeoutMsg: "the video did not start playing, or the page's clock did not follow it",
    }),
  );

  // Each press comes once the clock has moved on from the one before; the last release ends the recording.
  const presses: { before: number; after: number }[] = [];
  const words = WORDS.flat().length;
  while ((await overlay.isExisting()) && presses.length < words) {
    const before = await clock();
    await tapSpace(b, clock, `press ${presses.length + 1}`);
    presses.push({ before, after: await videoTime() });
  }
  await b.releaseActions();
  await b.waitUntil(async () => !(await overlay.isExisting()), {
    timeout: 10_000,
    timeoutMsg: `the recording did not end after ${presses.length} presses`,
  });
  await b.$('button[title="Pause"]').click();
  await b.$('button[title="Play"]').waitForExist({ timeout: 10_000 });

  // The video is cut a moment after the lyrics, at the cursor, as the lane's menu offers: the export then
  // renders the part that carries lyrics, not 30 s of frames, which a machine of two CPUs takes minutes for.
  const cut = await clock();
  const lane = await b.execute(() => {
    const view = (document.querySelector("[data-timeline-scroll]") as HTMLElement).getBoundingClientRect();
    const r = (document.querySelector('[data-track-lane="video"]') as HTMLElement).getBoundingClientRect();
    return { x: Math.round(Math.max(r.left, view.left) + 40), y: Math.round(r.top + r.height / 2) };
  });
  await clickAt(b, lane, 2);
  await b.$('[role="menuitem"]=Trim end at cursor').click();

  const stamps = await b.execute(() =>
    Array.from(document.querySelectorAll<HTMLElement>("[data-syl][data-start]")).map((el) => ({
      syl: el.dataset.syl ?? "",
      start: Number(el.dataset.start),
      end: Number(el.dataset.end),
    })),
  );
  const order = (syl: string) => syl.split("-").map(Number);
  stamps.sort((x, y) => {
    const [a, c] = order(x.syl);
    const [d, e] = order(y.syl);
    return a - d || c - e;
  });
  const report = `presses ${JSON.stringify(presses)}; stamps ${JSON.stringify(stamps)}; ${await mediaElementStates(b)}`;
  expect(
    stamps.map((s) => s.syl),
    report,
  ).toEqual(WORDS.flatMap((line, l) => line.map((_, k) => `${l}-${k}`)));
  // Each stamp lies between the clock's time before its press and the video's time after it (to the ms).
  stamps.forEach((stamp, i) => {
    expect(stamp.start, `stamp ${i + 1}: ${report}`).toBeGreaterThanOrEqual(presses[i].before - 0.001);
    expect(stamp.start, `stamp ${i + 1}: ${report}`).toBeLessThanOrEqual(presses[i].after + 0.001);
    expect(stamp.end, `stamp ${i + 1}: ${report}`).toBeGreaterThan(stamp.start);
  });
  // The lyrics panel lists the lines as typed, each with its first stamp.
  const rows = await b.execute(() =>
    Array.from(document.querySelectorAll('[data-pane="lyrics"] [data-line-row]'), (row) => row.textContent),
  );
  let first = 0;
  const expected = WORDS.map((line, l) => {
    const text = `${l + 1}${LINES[l]}${formatLineTime(stamps[first].start)}`;
    first += line.length;
    return text;
  });
  expect(rows).toEqual(expected);

  // The export, with the video as its background.
  const log = await watchExportLog(app, ["[export]", "Video export failed"]);
  const output = join(outDir, "KaraokeVideo.mp4");
  const failed = await exportFromDialog(b, output, 600_000);
  const lines = await log();
  console.log(lines.join("\n"));
  expect(failed, `the export panel shows an error: ${lines.join("\n")}`).toBe(false);
  expect(
    lines.some((line) => line.startsWith("[export] sprite pipeline: 1920x1080")),
    lines.join("\n"),
  ).toBe(true);
  expect((await toastsSeen(b)).filter((t) => t.includes("cannot be played"))).toEqual([]);
  const length = Number(
    execFileSync("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", output], {
      encoding: "utf8",
    }),
  );
  expect(Math.abs(length - cut), `the export lasts ${length} s, the video was cut at ${cut} s`).toBeLessThan(
    0.1,
  );
  // The video's sound (a tone over noise, about -20 dB) is in the export, and the engine never decoded it.
  const volume = meanVolume(output);
  console.log(`the export's sound: mean volume ${volume} dB`);
  expect(volume, "the export's mean volume in dB").toBeGreaterThan(-35);
  expect(await engineSoundDecodes(b), "sound decodings asked of the engine").toBe(0);

  // Just after the first line's last word began: its earlier words sung (the active colour), its last word and
  // the second line not yet (the text colour), in the lower rows; above them, the video's red and no lyric.
  const lastOfFirst = stamps[WORDS[0].length - 1];
  const at = lastOfFirst.start + Math.min(0.03, (lastOfFirst.end - lastOfFirst.start) / 2);
  const frame = frameAt(output, at);
  const red = (r: number, g: number, b: number) => r > 150 && g < 90 && b < 90;
  const sung = (r: number, g: number, b: number) => g > 170 && r < 110 && b > 100 && b < 200;
  const unsung = (r: number, g: number, b: number) => r > 225 && g > 225 && b > 225;
  const above = region(frame, 80, 560, sung);
  const picture = region(frame, 80, 560, red);
  const lyricsSung = region(frame, 640, 1000, sung);
  const lyricsUnsung = region(frame, 640, 1000, unsung);
  console.log(
    `frame at ${at.toFixed(3)} s: above the lyrics mean ${above.mean} (picture ${PICTURE_RGB}), ` +
      `red px ${picture.count}, active-colour px ${above.count}; in the lyric rows active-colour px ` +
      `${lyricsSung.count}, text-colour px ${lyricsUnsung.count}`,
  );
  expect(above.mean[0]).toBeGreaterThan(150);
  expect(Math.max(above.mean[1], above.mean[2])).toBeLessThan(90);
  expect(picture.count).toBeGreaterThan(0.8 * 480 * 1920);
  expect(above.count).toBe(0);
  expect(lyricsSung.count).toBeGreaterThan(1500);
  expect(lyricsUnsung.count).toBeGreaterThan(1500);
}, 900_000);
