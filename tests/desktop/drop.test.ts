// Files dragged from another program (a file manager) and dropped on the import panel's drop zone. The window's
// engine gives a drop no files, so the shell learns the paths from the drag and copies the files itself; the
// page must send none of their bytes.
import { basename } from "node:path";
import { expect, it } from "vitest";
import { asReturningUser, commandsSent, recordMediaCommands, startApp } from "./app";
import { dropFiles } from "./dragFiles";
import { REAL_SIZE, realMedia } from "./media-fixtures";

it("a music video and a song dropped together become the two tracks, copied by the shell", async () => {
  const video = realMedia(REAL_SIZE.mp4_1080p30_song);
  const song = realMedia(REAL_SIZE.mp3);
  const app = await startApp();
  try {
    const browser = app.browser;
    await asReturningUser(browser, { ready: '[data-tour-target="import-media"]' });
    await browser.$('[data-tour-target="import-media"]').click();
    await browser.$('[data-media="drop-zone"]').waitForDisplayed({ timeout: 10_000 });
    await recordMediaCommands(browser);
    await dropFiles(browser, app.pid, [video, song], '[data-media="drop-zone"]');

    await browser.waitUntil(async () => (await browser.$$("[data-track-lane]").length) === 2, {
      timeout: 60_000,
      timeoutMsg: "the dropped files never became two tracks",
    });
    const names = await browser.execute(() =>
      [...document.querySelectorAll("[data-track-header] span[title]")].map((name) => name.textContent),
    );
    expect(names.sort()).toEqual([basename(video), basename(song)].sort());
    // The video's picture shows: its element plays the shell's copy.
    await browser.waitUntil(
      () =>
        browser.execute(() =>
          [...document.querySelectorAll("video")].some((v) => v.readyState >= 2 && v.videoWidth === 1920),
        ),
      { timeout: 60_000, timeoutMsg: "the dropped video never showed a picture" },
    );
    const calls = await commandsSent(browser);
    const handOver = calls.filter((name) =>
      ["dropped", "adopt", "open", "write", "close"].some((step) => name === `plugin:media|${step}`),
    );
    expect(handOver).toEqual(["plugin:media|dropped", "plugin:media|adopt", "plugin:media|adopt"]);
  } finally {
    await app.close();
  }
}, 180_000);
