// Files dragged from another program (a file manager) and dropped on the import panel's drop zone. The window's
// engine gives a drop no files, so the shell learns the paths from the drag and copies the files itself; the
// page must send none of their bytes. A small GTK window offers the files, as a file manager does, and xdotool
// drags them across, as a user would.
import { execFileSync, spawn } from "node:child_process";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";
import { asReturningUser, commandsSent, recordMediaCommands, startApp } from "./app";
import { REAL_SIZE, realMedia } from "./media-fixtures";

const DRAG_SOURCE = fileURLToPath(new URL("./drag-source.py", import.meta.url));
const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

it("a music video and a song dropped together become the two tracks, copied by the shell", async () => {
  const video = realMedia(REAL_SIZE.mp4_1080p30_song);
  const song = realMedia(REAL_SIZE.mp3);
  const app = await startApp();
  const source = spawn(DRAG_SOURCE, [video, song], {
    env: { ...process.env, DRAG_SOURCE_AT: "1390,790" },
    stdio: ["ignore", "pipe", "inherit"],
  });
  try {
    const browser = app.browser;
    await asReturningUser(browser, { ready: '[data-tour-target="import-media"]' });
    await browser.$('[data-tour-target="import-media"]').click();
    await browser.$('[data-media="drop-zone"]').waitForDisplayed({ timeout: 10_000 });
    await recordMediaCommands(browser);
    let said = "";
    source.stdout.on("data", (d) => {
      said += d;
    });
    await browser.waitUntil(async () => said.includes("ready"), {
      timeout: 20_000,
      timeoutMsg: "the drag source never showed",
    });

    // From the middle of the source's window (at the bottom right of the screen) to the middle of the drop zone, which must show the drag before the
    // button goes up.
    const zone = await browser.execute(() => {
      const r = document.querySelector('[data-media="drop-zone"]')!.getBoundingClientRect();
      return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
    });
    const programWindow = xdotool("search", "--onlyvisible", "--pid", String(app.pid)).split("\n")[0];
    const at = xdotool("getwindowgeometry", programWindow).match(/Position: (\d+),(\d+)/);
    if (!at) throw new Error("the window's position is unknown");
    const to = { x: Number(at[1]) + zone.x, y: Number(at[2]) + zone.y };
    const from = { x: 1490, y: 890 };
    xdotool("mousemove", "--sync", String(from.x), String(from.y));
    xdotool("mousedown", "1");
    for (let i = 1; i <= 20; i++)
      xdotool(
        "mousemove",
        String(Math.round(from.x + ((to.x - from.x) * i) / 20)),
        String(Math.round(from.y + ((to.y - from.y) * i) / 20)),
      );
    let wiggle = 0;
    await browser.waitUntil(
      async () => {
        xdotool("mousemove", String(to.x + (wiggle++ % 2)), String(to.y));
        return browser.$('[data-media="drop-zone"][data-dragging]').isExisting();
      },
      { timeout: 20_000, timeoutMsg: "the drag never reached the drop zone" },
    );
    xdotool("mouseup", "1");
    await browser.waitUntil(async () => said.includes("dropped"), { timeout: 20_000 });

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
    source.kill();
    await app.close();
  }
}, 180_000);
