// A song timed the way a user times one, in the real desktop program, with no video at all: a 4-minute M4A (AAC
// at 192 kb/s) added through the timeline's audio slot, the lyrics typed key by key, every word stamped with
// Space presses while the song plays. Every key reaches the lyrics, the stamps follow the presses, and the
// window's web process lives through it all. The engine's own decoding of sound is held open, as it was seen to
// stall for good: the waveform comes from the shell's decoding of the song. (Exporting four minutes takes longer than the stage can give; the
// music-video flow exports.)
import { afterAll, beforeAll, expect, it } from "vitest";
import {
  asReturningUser,
  type DesktopApp,
  engineSoundDecodes,
  holdEngineSoundDecoding,
  mediaElementStates,
  processNiceness,
  realtimeThreads,
  recordMediaEvents,
  recordToasts,
  startApp,
  tapSpace,
  threadNiceness,
  toastsSeen,
  webProcessPids,
  withMediaStates,
} from "./app";
import { addThroughSlot, REAL_SIZE, realMedia } from "./media-fixtures";

const LYRICS = "light on the water\nwe sing it again";
const WORDS = LYRICS.split(/\s+/).length;

let app: DesktopApp;
let song = "";

beforeAll(async () => {
  song = realMedia(REAL_SIZE.m4a);
  app = await startApp();
  await asReturningUser(app.browser, { ready: "[data-timeline]" });
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
  await holdEngineSoundDecoding(app.browser);
}, 300_000);

afterAll(async () => {
  await app?.close();
});

const playheadLeft = () =>
  app.browser.execute(() =>
    Number.parseFloat((document.querySelector("[data-playhead]") as HTMLElement).style.left || "0"),
  );

it("adds a 4-minute song, takes typed lyrics and stamps each word with Space, in one web process", async () => {
  const b = app.browser;
  const [webProcess] = webProcessPids(app.pid);
  await addThroughSlot(app, song, "audio");

  // Typed while the song's analysis may still run, through the driver's send-keys to the field (its key
  // actions lose a second space), the line break as the Return key.
  const area = b.$('[data-pane="lyrics"] textarea');
  await area.click();
  await area.addValue(LYRICS.replaceAll("\n", "\uE007"));
  let typed = "";
  await b
    .waitUntil(
      async () => {
        typed = await area.getValue();
        return typed === LYRICS;
      },
      { timeout: 20_000 },
    )
    .catch(() => expect(typed, "the lyrics as typed").toBe(LYRICS));
  await b.$("button=Confirm Lyrics").click();

  const record = b.$('[title="Start lyric sync"]');
  await b.waitUntil(() => record.isEnabled(), { timeout: 30_000, timeoutMsg: "sync never became possible" });
  await record.click();
  await b.$("button*=Word by word").click();
  await b.$('[data-testid="sync-overlay"]').waitForExist({ timeout: 10_000 });
  await withMediaStates(
    b,
    b.waitUntil(
      async () =>
        b.execute(
          () =>
            ((document.querySelector('[data-testid="master-media"]') as HTMLMediaElement | null)
              ?.currentTime ?? 0) > 0.3,
        ),
      { timeout: 30_000, timeoutMsg: "the song did not start playing" },
    ),
  );
  for (let i = 0; i < WORDS; i++) await tapSpace(b, playheadLeft, `press ${i + 1}`);
  await b.releaseActions();
  await b.waitUntil(async () => (await b.$$('[data-testid="sync-overlay"]').length) === 0, {
    timeout: 10_000,
    timeoutMsg: "the recording did not end after the last word",
  });
  const starts = await b.execute(() =>
    Array.from(document.querySelectorAll<HTMLElement>("[data-syl][data-start]"))
      .sort((x, y) => (x.dataset.syl ?? "").localeCompare(y.dataset.syl ?? "", "en", { numeric: true }))
      .map((el) => Number(el.dataset.start)),
  );
  const report = `stamps ${starts}; ${await mediaElementStates(b)}`;
  expect(starts, report).toHaveLength(WORDS);
  for (let i = 1; i < starts.length; i++) expect(starts[i], report).toBeGreaterThan(starts[i - 1]);
  await b.$('button[title="Pause"]').click();

  // The song's waveform is drawn: its lane is no longer marked as being analysed.
  await b.waitUntil(
    async () =>
      (await b.$('[data-track-lane="audio"]').isExisting()) &&
      !(await b.$('[data-track-lane="audio"] [data-analysing]').isExisting()),
    { timeout: 60_000, timeoutMsg: "the song's sound was not analysed" },
  );
  expect(await engineSoundDecodes(b), "sound decodings asked of the engine").toBe(0);

  expect(webProcessPids(app.pid)).toEqual([webProcess]);
  // A real-time thread spinning on a lock kept its ordinary holder off the processor for up to a second.
  expect(realtimeThreads(app.pid), "threads of the program and its children that run real-time").toEqual([]);
  // The engine's network process, which carries the song's bytes to its elements, runs in the background (ten
  // steps nicer than the program) and leaves the CPU to the window's drawing.
  const background = ` ${Math.min(processNiceness(app.pid) + 10, 19)}`;
  const network = threadNiceness(app.pid, "WebKitNetworkProcess");
  expect(network.length, "threads of the engine's network process").toBeGreaterThan(0);
  expect(
    network.filter((thread) => !thread.endsWith(background)),
    "its threads in the foreground",
  ).toEqual([]);
  expect(app.stderr()).not.toContain("the window's page stopped:");
  expect((await toastsSeen(b)).filter((t) => t.includes("cannot be played"))).toEqual([]);
}, 300_000);
