// A song chosen as a user chooses it: a real click on the timeline's empty slot opens the window's file dialog, and
// the path typed there is accepted. The engine's dialog gives the page the file from its path; the shell copies it
// for the media elements from that path, and the page sends none of its bytes. Under the driver the engine answers
// the page's file choosers itself, so the program is started without it.
import { execFileSync } from "node:child_process";
import { basename } from "node:path";
import { expect, it } from "vitest";
import { chooseInFileDialog, requireXdotool } from "./dialogs";
import { commandsSent, recordCommands, startInspectedApp } from "./inspectedApp";
import { peakPixelsInPage, REAL_SIZE, realMedia } from "./media-fixtures";

const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

const SLOT = '[data-empty-slot="video"]';

it("a music video chosen in the window's file dialog becomes the video track, read from its path", async () => {
  requireXdotool("choosing in the file dialog");
  const video = realMedia(REAL_SIZE.mp4_1080p30_song);
  const app = await startInspectedApp(SLOT);
  try {
    const { page } = app;
    await recordCommands(page);
    const middle = await page.execute((selector: string) => {
      const r = document.querySelector(selector)?.getBoundingClientRect();
      return r ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;
    }, SLOT);
    if (middle === null) throw new Error(`no ${SLOT}`);
    const window = xdotool("search", "--onlyvisible", "--pid", String(app.pid)).split("\n")[0];
    xdotool("windowfocus", "--sync", window);
    xdotool("mousemove", "--window", window, String(middle.x), String(middle.y));
    xdotool("click", "1");
    await chooseInFileDialog("Select File", video, "open");

    const header = `[data-track-header="video"] span[title="${basename(video)}"]`;
    await page.waitUntil(
      async () => (await page.execute((s: string) => document.querySelector(s) !== null, header)) === true,
      { timeout: 60_000, timeoutMsg: "the chosen video never became the video track" },
    );
    await page.waitUntil(
      async () =>
        (await page.execute(() =>
          [...document.querySelectorAll("video")].some((v) => v.readyState >= 2 && v.videoWidth === 1920),
        )) === true,
      { timeout: 60_000, timeoutMsg: "the chosen video never showed a picture" },
    );
    // The waveform's peaks, drawn in the lane.
    await page.waitUntil(async () => (await page.execute(peakPixelsInPage, "video")) > 1000, {
      timeout: 60_000,
      timeoutMsg: "the chosen video's waveform was never drawn",
    });
    const sent = (await commandsSent(page)).map((command) => command.name);
    // The shell copied it from its path; nothing of it went through the page.
    expect(sent.filter((n) => /\|(dropped|adopt|open|write|close)$/.test(n))).toEqual(["plugin:media|adopt"]);
  } finally {
    await app.close();
  }
}, 180_000);
