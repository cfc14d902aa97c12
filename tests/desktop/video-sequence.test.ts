// One program, three videos of the sizes users bring added in turn through the timeline's video slot, as a user
// trying files one after another would: a 1080p H.264/AAC MP4, a 720p MOV and a 1080p VP9/Opus WebM. Each shows
// its picture in the preview (which goes dark when the track before it is removed, so a picture left over from
// the file before does not pass) and plays, and the window keeps its one web process through all three.
import { afterAll, beforeAll, expect, it } from "vitest";
import {
  type DesktopApp,
  recordMediaEvents,
  recordToasts,
  startWithExportFolder,
  toastsSeen,
  webProcessPids,
  withMediaStates,
} from "./app";
import {
  addThroughSlot,
  PICTURE_RGB,
  previewMiddle,
  REAL_SIZE,
  realMedia,
  removeTracks,
} from "./media-fixtures";

const VIDEOS = [REAL_SIZE.mp4_1080p30, REAL_SIZE.mov_720p, REAL_SIZE.webm_1080p];

let app: DesktopApp;

beforeAll(async () => {
  for (const file of VIDEOS) realMedia(file);
  ({ app } = await startWithExportFolder("[data-timeline]"));
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
}, 600_000);

afterAll(async () => {
  await app?.close();
});

// The videos' picture is noise over red.
const showsPicture = (middle: number[]) =>
  middle[0] > PICTURE_RGB[0] - 70 && Math.max(middle[1], middle[2]) < PICTURE_RGB[1] + 70;

const playheadLeft = () =>
  app.browser.execute(() =>
    Number.parseFloat((document.querySelector("[data-playhead]") as HTMLElement).style.left || "0"),
  );

it("plays a 1080p MP4, a 720p MOV and a 1080p WebM in turn, each with its picture, in one web process", async () => {
  const b = app.browser;
  const [webProcess] = webProcessPids(app.pid);
  expect(webProcess).toBeDefined();
  for (const file of VIDEOS) {
    await removeTracks(app);
    await b.waitUntil(async () => !showsPicture(await previewMiddle(app)), {
      timeout: 20_000,
      timeoutMsg: `the picture of the video before ${file} stayed in the preview`,
    });
    await addThroughSlot(app, realMedia(file), "video");
    await withMediaStates(
      b,
      b.waitUntil(async () => showsPicture(await previewMiddle(app)), {
        timeout: 30_000,
        timeoutMsg: `${file} showed no picture in the preview`,
      }),
    );
    console.log(`${file}: preview middle ${await previewMiddle(app)}`);

    const from = await playheadLeft();
    await b.$('button[title="Play"]').click();
    await withMediaStates(
      b,
      b.waitUntil(async () => (await playheadLeft()) > from + 10, {
        timeout: 20_000,
        timeoutMsg: `the playhead did not move while ${file} played`,
      }),
    );
    await b.$('button[title="Pause"]').click();
    await b.$('button[title="Play"]').waitForExist({ timeout: 10_000 });
  }
  // No restart of the page (which would have ended the session) and no file said to be unplayable.
  expect(webProcessPids(app.pid)).toEqual([webProcess]);
  expect(app.stderr()).not.toContain("the window's page stopped:");
  expect((await toastsSeen(b)).filter((t) => t.includes("cannot be played"))).toEqual([]);
}, 240_000);
