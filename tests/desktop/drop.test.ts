// Files dragged from another program (a file manager) and dropped on the import panel's drop zone. The window's
// engine gives a drop no files, so the shell learns the paths from the drag and hands them to the page's input for a
// drop's files as its own file dialog would; the page then reads them from their paths, and the shell copies them
// for the media elements itself. The page must send none of their bytes.
import { basename } from "node:path";
import { expect, it } from "vitest";
import { asReturningUser, commandsSent, recordMediaCommands, startApp } from "./app";
import { type DropTarget, dropFiles } from "./dragFiles";
import {
  clickOn,
  commandsSent as inspectedCommandsSent,
  recordCommands,
  startInspectedApp,
  waitForElement,
} from "./inspectedApp";
import { REAL_SIZE, realMedia } from "./media-fixtures";

const IMPORT = '[data-tour-target="import-media"]';
const DROP_ZONE = '[data-media="drop-zone"]';

// The dropped music video and song became the two tracks, named after their files, and the video shows its picture
// (its element plays the shell's copy).
async function expectTracksOf(page: DropTarget, [video, song]: string[]): Promise<void> {
  const count = (selector: string) => document.querySelectorAll(selector).length;
  await page.waitUntil(async () => (await page.execute(count, "[data-track-lane]")) === 2, {
    timeout: 60_000,
    timeoutMsg: "the dropped files never became two tracks",
  });
  const names = (await page.execute(
    (selector: string) => [...document.querySelectorAll(selector)].map((name) => name.textContent),
    "[data-track-header] span[title]",
  )) as string[];
  expect(names.sort()).toEqual([basename(video), basename(song)].sort());
  const showing = (selector: string) =>
    [...document.querySelectorAll<HTMLVideoElement>(selector)].some(
      (v) => v.readyState >= 2 && v.videoWidth === 1920,
    );
  await page.waitUntil(async () => (await page.execute(showing, "video")) === true, {
    timeout: 60_000,
    timeoutMsg: "the dropped video never showed a picture",
  });
}

it("a music video and a song dropped together are read from their paths and become the two tracks", async () => {
  const video = realMedia(REAL_SIZE.mp4_1080p30_song);
  const song = realMedia(REAL_SIZE.mp3);
  // Without the driver: under it the engine answers the page's file choosers itself.
  const app = await startInspectedApp(IMPORT);
  try {
    const { page } = app;
    await clickOn(page, IMPORT);
    await waitForElement(page, DROP_ZONE, 10_000);
    await recordCommands(page);
    await dropFiles(page, app.pid, [video, song], DROP_ZONE);

    await expectTracksOf(page, [video, song]);
    // The page's input took the files: it read no copy of them, and the shell copied each from its path.
    const sent = await inspectedCommandsSent(page);
    const dropped = sent.find((command) => command.name === "plugin:media|dropped")?.answer as {
      given: boolean;
      files: { name: string }[];
    };
    expect(dropped.given).toBe(true);
    expect(dropped.files.map((f) => f.name).sort()).toEqual([basename(video), basename(song)].sort());
    const handOver = sent
      .map((c) => c.name)
      .filter((name) => /\|(dropped|adopt|open|write|close)$/.test(name));
    expect(handOver).toEqual(["plugin:media|dropped", "plugin:media|adopt", "plugin:media|adopt"]);
  } finally {
    await app.close();
  }
}, 180_000);

// Under the driver the page's input is not given the files (the engine answers its chooser itself): the road of a
// page whose input did not take them.
it("dropped files the input did not take are copied by the shell and read in", async () => {
  const video = realMedia(REAL_SIZE.mp4_1080p30_song);
  const song = realMedia(REAL_SIZE.mp3);
  const app = await startApp();
  try {
    const browser = app.browser;
    await asReturningUser(browser, { ready: IMPORT });
    await browser.$(IMPORT).click();
    await browser.$(DROP_ZONE).waitForDisplayed({ timeout: 10_000 });
    await recordMediaCommands(browser);
    await dropFiles(browser, app.pid, [video, song], DROP_ZONE);

    await expectTracksOf(browser, [video, song]);
    const calls = await commandsSent(browser);
    const handOver = calls.filter((name) =>
      ["dropped", "adopt", "open", "write", "close"].some((step) => name === `plugin:media|${step}`),
    );
    expect(handOver).toEqual(["plugin:media|dropped", "plugin:media|adopt", "plugin:media|adopt"]);
  } finally {
    await app.close();
  }
}, 180_000);
