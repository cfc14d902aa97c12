// The formats users bring, in the real desktop program: each file is made by ffmpeg and added through the
// timeline's slot the way the file chooser hands it over; it plays (the playhead moves), its waveform is drawn,
// and a video shows its picture in the preview. Songs and videos come at the sizes users have (four-minute
// songs, 30-second 1080p videos at a real bitrate), each in a program of its own, where it plays from its start
// and again after a seek near its end; the MP3 and the 1080p MP4 in five fresh programs each, since a start
// that fails now and then is the fault users meet. An H.264/AAC MP4 exports on the sprite road with the
// source's sound. Started without the H.264 and AAC decoders, the program says that such a file cannot be played.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ZOOM_START } from "../../page/editor/timeline/zoom";
import {
  asReturningUser,
  clickAt,
  type DesktopApp,
  exportFromDialog,
  inPage,
  recordMediaEvents,
  recordToasts,
  startApp,
  startWithExportFolder,
  toastsSeen,
  watchExportLog,
  withMediaStates,
} from "./app";
import {
  addThroughSlot,
  describeMedia,
  type Kind,
  previewMiddle,
  REAL_SIZE,
  type RealMedia,
  realMedia,
  waveformPixels,
} from "./media-fixtures";

// A 3 s tone, and a picture in one colour no player would show by accident (red, not black).
const TONE_HZ = 660;
const SECONDS = 3;
const TONE = ["-f", "lavfi", "-i", `sine=frequency=${TONE_HZ}:sample_rate=48000:duration=${SECONDS}`];
const PICTURE = ["-f", "lavfi", "-i", `color=c=0xE02020:size=160x120:rate=25:duration=${SECONDS}`];
const H264_AAC = ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k"];

// Short files of the formats that come less often; the sprite export and the program without decoders use the
// small MP4, whose sound is the pure tone.
const FORMATS: { file: string; kind: Kind; args: string[] }[] = [
  { file: "tone.ogg", kind: "audio", args: [...TONE, "-c:a", "libvorbis"] },
  { file: "tone.opus", kind: "audio", args: [...TONE, "-c:a", "libopus", "-b:a", "64k"] },
];
const CLIP = { file: "clip.mp4", kind: "video" as const, args: [...PICTURE, ...TONE, ...H264_AAC] };

// The files at the sizes users have, each in a fresh program; the MP3 and the 1080p MP4 five times.
const TIMES = 5;
const row = (file: string, start?: number) => ({
  ...describeMedia(file),
  label: start === undefined ? file : `${file} (start ${start} of ${TIMES})`,
});
const REAL_ROWS: (RealMedia & { label: string })[] = [
  ...Array.from({ length: TIMES }, (_, i) => row(REAL_SIZE.mp3, i + 1)),
  ...[REAL_SIZE.m4a, REAL_SIZE.flac, REAL_SIZE.wav].map((f) => row(f)),
  ...Array.from({ length: TIMES }, (_, i) => row(REAL_SIZE.mp4_1080p30, i + 1)),
  ...[REAL_SIZE.mp4_1080p60, REAL_SIZE.mov_720p, REAL_SIZE.webm_1080p].map((f) => row(f)),
];

const UNPLAYABLE = "This file cannot be played here";

let folder = "";
let outDir: string;

afterAll(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

function ffmpeg(...args: string[]): Buffer {
  return execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...args], {
    maxBuffer: 64 * 1024 * 1024,
  });
}

function makeMedia(file: string, args: string[]): string {
  const path = join(folder, file);
  if (!existsSync(path)) ffmpeg(...args, "-shortest", path);
  return path;
}

/**
 * The frequency (by zero crossings) and level (RMS in dB of full scale) of the file's sound between 0.5 s
 * and 1.5 s, mixed to one channel.
 */
function toneOf(path: string): { hz: number; db: number } {
  const raw = ffmpeg(
    "-i",
    path,
    "-vn",
    "-ss",
    "0.5",
    "-t",
    "1",
    "-ac",
    "1",
    "-ar",
    "48000",
    "-f",
    "s16le",
    "-",
  );
  const samples = new Int16Array(raw.buffer, raw.byteOffset, Math.floor(raw.length / 2));
  let crossings = 0;
  let energy = 0;
  for (let i = 0; i < samples.length; i++) {
    energy += (samples[i] / 32768) ** 2;
    if (i > 0 && samples[i - 1] < 0 && samples[i] >= 0) crossings++;
  }
  const seconds = samples.length / 48000;
  return {
    hz: Math.round((crossings / seconds) * 10) / 10,
    db: Math.round(10 * Math.log10(energy / samples.length) * 10) / 10,
  };
}

// One timed line and a colour-free style; no media section, so the track that is in place stays.
const PROJECT = JSON.stringify({
  version: "1.3",
  lyricsInput: "la la",
  lines: [
    {
      id: "l1",
      text: "la la",
      syllables: [
        { id: "a", text: "la", startTime: 0.2, endTime: 0.8 },
        { id: "b", text: "la", startTime: 0.8, endTime: 1.5 },
      ],
      startTime: 0.2,
      endTime: 1.5,
      isVerseStart: true,
    },
  ],
  songMeta: { title: "", composer: "", note: "" },
  styleConfig: { bgType: "video", countdownStyle: "none", introStyle: "none" },
});

// Loads the project through the header menu's file input and waits for its toast.
async function loadProject(app: DesktopApp): Promise<void> {
  const b = app.browser;
  await b.$('[data-header-menu="button"]').click();
  await inPage(
    b,
    `async (json) => {
      const input = document.querySelector('[data-project="file-input"]');
      const dt = new DataTransfer();
      dt.items.add(new File([json], "song.json", { type: "application/json" }));
      input.files = dt.files;
      input.dispatchEvent(new Event("change", { bubbles: true }));
    }`,
    PROJECT,
  );
  await b.waitUntil(
    async () => (await toastsSeen(app.browser)).some((t) => t.includes("Project loaded successfully!")),
    {
      timeout: 30_000,
      timeoutMsg: "the project was not loaded",
    },
  );
  if (await b.$('[data-header-menu="list"]').isExisting()) await b.keys("Escape");
}

/**
 * Follows the playhead in the page from now on and adds up how far it went forward: it starts where the last
 * file left the clock and jumps to the new file's start when play is pressed, and a short file may play to its
 * end and rewind between two round trips to a busy window.
 */
const followPlayhead = (app: DesktopApp) =>
  app.browser.execute(() => {
    const w = window as unknown as {
      __playhead?: { last: number; forward: number; watch: MutationObserver };
    };
    const playhead = document.querySelector("[data-playhead]") as HTMLElement;
    const left = () => Number.parseFloat(playhead.style.left || "0");
    w.__playhead?.watch.disconnect();
    const followed = { last: left(), forward: 0, watch: new MutationObserver(() => {}) };
    followed.watch = new MutationObserver(() => {
      const now = left();
      if (now > followed.last) followed.forward += now - followed.last;
      followed.last = now;
    });
    followed.watch.observe(playhead, { attributes: true, attributeFilter: ["style"] });
    w.__playhead = followed;
  });

const playheadMoved = (app: DesktopApp) =>
  app.browser.execute(
    () => (window as unknown as { __playhead?: { forward: number } }).__playhead?.forward ?? 0,
  );

// Whether the song has stopped by itself at its end: the play button is back and the master element played
// up to the file's length.
const playedToEnd = (app: DesktopApp, seconds: number) =>
  app.browser.execute((length: number) => {
    const button = [...document.querySelectorAll("button[title]")].find(
      (b) => b.getAttribute("title") === "Play" || b.getAttribute("title") === "Pause",
    );
    const master = document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null;
    const played = master?.played;
    const reached = played && played.length > 0 ? played.end(played.length - 1) : 0;
    return {
      stopped: button?.getAttribute("title") === "Play",
      reached: reached >= length - 0.1,
      at: reached,
    };
  }, seconds);

// Waits until the playhead has gone `pixels` forward since `followPlayhead`.
async function waitForPlayhead(app: DesktopApp, file: string, pixels: number): Promise<void> {
  const b = app.browser;
  await withMediaStates(
    b,
    b.waitUntil(async () => (await playheadMoved(app)) > pixels, {
      timeout: 20_000,
      timeoutMsg: `the playhead did not move ${pixels} px while ${file} played`,
    }),
  );
}

// Waits until the song has stopped by itself, having played up to the file's length.
async function waitForEnd(app: DesktopApp, file: string, seconds: number): Promise<void> {
  const b = app.browser;
  let end = { stopped: false, reached: false, at: 0 };
  await withMediaStates(
    b,
    b.waitUntil(
      async () => {
        end = await playedToEnd(app, seconds);
        return end.stopped;
      },
      { timeout: 30_000, timeoutMsg: `${file} did not stop at its end` },
    ),
  );
  expect(end, `${file} stopped after ${end.at} s of ${seconds} s`).toMatchObject({ reached: true });
}

async function expectNothingUnplayable(app: DesktopApp): Promise<void> {
  expect((await toastsSeen(app.browser)).filter((t) => t.includes(UNPLAYABLE))).toEqual([]);
  expect(await app.browser.$("[data-track-unplayable]").isExisting()).toBe(false);
}

// Waits until the middle of the preview box shows the video's red: its first frame is drawn.
async function waitForPicture(app: DesktopApp, file: string): Promise<void> {
  let middle: number[] = [];
  await withMediaStates(
    app.browser,
    app.browser.waitUntil(
      async () => {
        middle = await previewMiddle(app);
        return middle[0] > 150 && Math.max(middle[1], middle[2]) < 90;
      },
      { timeout: 30_000, timeoutMsg: `${file} showed no picture in the preview` },
    ),
  );
  console.log(`${file}: preview middle ${middle}`);
}

// The master element's time.
const mediaTime = (app: DesktopApp) =>
  app.browser.execute(
    () =>
      (document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null)?.currentTime ?? -1,
  );

/**
 * Seeks as a user does: the timeline scrolled to its end, a press on the track's lane `before` seconds before
 * the end of its `seconds` (at the timeline's first zoom). Answers where the press went, for a failure's report.
 */
async function seekBeforeEnd(
  app: DesktopApp,
  kind: Kind,
  seconds: number,
  before: number,
): Promise<() => Promise<string>> {
  const b = app.browser;
  const at = await b.execute(
    (k: string, time: number, zoom: number) => {
      const scroller = document.querySelector("[data-timeline-scroll]") as HTMLElement;
      scroller.scrollLeft = scroller.scrollWidth;
      const content = (
        document.querySelector("[data-timeline-content]") as HTMLElement
      ).getBoundingClientRect();
      const lane = (
        document.querySelector(`[data-track-lane="${k}"]`) as HTMLElement
      ).getBoundingClientRect();
      return { x: Math.round(content.left + time * zoom), y: Math.round(lane.top + lane.height / 2) };
    },
    kind,
    seconds - before,
    ZOOM_START,
  );
  await b.execute(() => {
    const kept: string[] = [];
    (window as unknown as { __press?: string[] }).__press = kept;
    for (const type of ["pointerdown", "mousedown", "mouseup"]) {
      const keep = (event: Event) => {
        const target = event.target as Element;
        const marks = target.getAttributeNames().filter((name) => name.startsWith("data-"));
        kept.push(`${Math.round(performance.now())} ${type} on ${target.tagName}[${marks.join(",")}]`);
      };
      window.addEventListener(type, keep, { capture: true, once: true });
    }
  });
  await clickAt(b, at);
  return () =>
    b.execute(
      (point: { x: number; y: number }, k: string) => {
        const under = document.elementFromPoint(point.x, point.y);
        const lane = document.querySelector(`[data-track-lane="${k}"]`)?.getBoundingClientRect();
        const scroller = document.querySelector("[data-timeline-scroll]") as HTMLElement;
        return JSON.stringify({
          pressedAt: point,
          events: (window as unknown as { __press?: string[] }).__press,
          now: under ? `${under.tagName}[${under.getAttributeNames().join(",")}]` : null,
          laneNow: lane && [lane.left, lane.top, lane.width, lane.height].map(Math.round),
          scrollNow: [scroller.scrollLeft, scroller.scrollTop, scroller.scrollWidth, scroller.clientWidth],
          // where the page's clock stands
          playheadLeft: (document.querySelector("[data-playhead]") as HTMLElement).style.left,
        });
      },
      at,
      kind,
    );
}

// A program of its own for one file, as a returning user.
async function freshApp(): Promise<DesktopApp> {
  const started = await startApp();
  await asReturningUser(started.browser, { ready: "[data-timeline]" });
  await recordToasts(started.browser);
  await recordMediaEvents(started.browser);
  return started;
}

// A program of its own, as a returning user with the export folder set.
async function openApp(): Promise<DesktopApp> {
  let started: DesktopApp;
  ({ app: started, outDir } = await startWithExportFolder("[data-timeline]"));
  await recordToasts(started.browser);
  await recordMediaEvents(started.browser);
  return started;
}

describe("formats users bring", () => {
  let app: DesktopApp;

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "mirolune-formats-"));
    for (const { file, args } of [...FORMATS, CLIP]) makeMedia(file, args);
    app = await openApp();
  }, 180_000);

  afterAll(async () => {
    await app?.close();
  });

  it.each(FORMATS)(
    "$file plays to its end and shows its waveform",
    async ({ file, kind }) => {
      const b = app.browser;
      await addThroughSlot(app, join(folder, file), kind);
      await b.waitUntil(async () => (await waveformPixels(app, kind)) > 1000, {
        timeout: 30_000,
        timeoutMsg: `no waveform drawn for ${file}`,
      });
      await followPlayhead(app);
      await b.$('button[title="Play"]').click();
      await waitForPlayhead(app, file, 10);
      // The timeline is as long as the file: the song plays to its end and stops there by itself.
      await waitForEnd(app, file, SECONDS);
      await expectNothingUnplayable(app);
    },
    180_000,
  );

  it("exports an H.264/AAC MP4 on the sprite road with the source's sound", async () => {
    const b = app.browser;
    const source = join(folder, "clip.mp4");
    await addThroughSlot(app, source, "video");
    await loadProject(app);
    const log = await watchExportLog(app);
    const output = join(outDir, "KaraokeVideo.mp4");
    expect(await exportFromDialog(b, output, 180_000), "the export panel shows an error").toBe(false);
    const lines = await log();
    expect(
      lines.some((line) => line.startsWith("[export] sprite pipeline:")),
      lines.join("\n"),
    ).toBe(true);
    expect(
      lines.some((line) => line.includes("falling back")),
      lines.join("\n"),
    ).toBe(false);

    const heard = toneOf(output);
    const given = toneOf(source);
    console.log(`sound of the source ${JSON.stringify(given)}, of the export ${JSON.stringify(heard)}`);
    expect(Math.abs(heard.hz - TONE_HZ)).toBeLessThan(TONE_HZ * 0.01);
    expect(Math.abs(heard.db - given.db)).toBeLessThan(1.5);
  }, 300_000);
});

describe("songs and videos at the sizes users have", () => {
  let app: DesktopApp | undefined;

  beforeAll(() => {
    for (const name of new Set(REAL_ROWS.map((row) => row.file))) realMedia(name);
  }, 300_000);

  // The last program is closed when the next row starts, so that a failed row's report says how it stood.
  afterAll(async () => {
    await app?.close();
  });

  // Each in a program of its own: the fault users met was a file that does not start in some fresh programs.
  // A video also keeps to a page of its own for the engine's software drawing (see the note above).
  it.each(REAL_ROWS)(
    "$label plays from its start and after a seek near its end",
    async ({ file, kind, seconds }) => {
      await app?.close();
      app = await freshApp();
      const b = app.browser;
      const analysisLog = await watchExportLog(app, ["audio analysis failed"]);
      await addThroughSlot(app, realMedia(file), kind);
      if (kind === "video") await waitForPicture(app, file);

      // From the start: a second of it plays.
      await followPlayhead(app);
      await b.$('button[title="Play"]').click();
      await waitForPlayhead(app, file, ZOOM_START);
      await b.$('button[title="Pause"]').click();
      await b.$('button[title="Play"]').waitForExist({ timeout: 10_000 });

      // Near its end: it plays from where the press put it to its end, and stops there by itself.
      const BEFORE_END = 2;
      const press = await seekBeforeEnd(app, kind, seconds, BEFORE_END);
      const from = seconds - BEFORE_END;
      await withMediaStates(
        b,
        b
          .waitUntil(async () => Math.abs((await mediaTime(app as DesktopApp)) - from) < 0.5, {
            timeout: 10_000,
          })
          .catch(async () => {
            throw new Error(
              `the press on the lane did not seek ${file} to ${from} s; the press: ${await press()}`,
            );
          }),
      );
      await followPlayhead(app);
      await b.$('button[title="Play"]').click();
      await waitForPlayhead(app, file, 10);
      await waitForEnd(app, file, seconds);

      // The sound was decoded for the waveform (its end is in view) and nothing was reported unplayable.
      await b
        .waitUntil(async () => (await waveformPixels(app as DesktopApp, kind)) > 1000, { timeout: 60_000 })
        .catch(async () => {
          const analysing = await b.$(`[data-track-lane="${kind}"] [data-analysing]`).isExisting();
          throw new Error(
            `no waveform drawn for ${file}: ${analysing ? "still analysing" : "no longer analysing"}; ` +
              `analysis failures: ${JSON.stringify(await analysisLog())}`,
          );
        });
      await expectNothingUnplayable(app);
    },
    240_000,
  );
});

// Ranks that leave no decoder for H.264 or AAC: the libav ones, those that would take their place (faad,
// openh264), and the LATM one, which cannot read AAC from MP4 but makes the engine say it can play AAC.
const WITHOUT_H264_AND_AAC = [
  "avdec_h264",
  "avdec_aac",
  "avdec_aac_fixed",
  "avdec_aac_latm",
  "faad",
  "openh264dec",
]
  .map((feature) => `${feature}:NONE`)
  .join(",");

describe("a file no decoder here reads", () => {
  let app: DesktopApp;

  beforeAll(async () => {
    folder ||= mkdtempSync(join(tmpdir(), "mirolune-formats-"));
    makeMedia(CLIP.file, CLIP.args);
    app = await startApp(undefined, { GST_PLUGIN_FEATURE_RANK: WITHOUT_H264_AND_AAC });
    await asReturningUser(app.browser, { ready: "[data-timeline]" });
    await recordToasts(app.browser);
  }, 180_000);

  afterAll(async () => {
    await app?.close();
  });

  it("an H.264/AAC MP4 added through the video slot is reported by name once and its track marked", async () => {
    const b = app.browser;
    await addThroughSlot(app, join(folder, "clip.mp4"), "video");
    await b.waitUntil(async () => (await toastsSeen(app.browser)).some((t) => t.includes(UNPLAYABLE)), {
      timeout: 30_000,
      timeoutMsg: `no "${UNPLAYABLE}" toast; toasts: ${JSON.stringify(await toastsSeen(app.browser))}`,
    });
    // the analysis and a press of play fail too: still one toast
    await b.waitUntil(async () => !(await b.$("[data-analysing]").isExisting()), { timeout: 30_000 });
    const play = b.$('button[title="Play"]');
    if (await play.isEnabled()) await play.click();
    const said = (await toastsSeen(app.browser)).filter((t) => t.includes(UNPLAYABLE));
    console.log(`told: ${said.join(" | ")}`);
    expect(said).toHaveLength(1);
    expect(said[0]).toContain("clip.mp4");
    // the streams the shell's encoder listed name the codecs that no decoder here reads
    expect(said[0]).toContain("H.264, AAC");
    const mark = b.$('[data-track-lane="video"] [data-track-unplayable]');
    expect(await mark.isExisting()).toBe(true);
    // the track stays for the user to replace or remove; nothing else was added
    expect(await b.$$("[data-track-header]").length).toBe(1);
    expect(await b.$('[data-track-header="video"] span[title="clip.mp4"]').isExisting()).toBe(true);
  });
});
