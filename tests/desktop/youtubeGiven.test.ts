// A YouTube import in the program started as a user starts it, without the driver (under it the engine answers the
// page's file choosers itself), against the fake downloader: the shell gives the page the downloaded music video
// from its path, and the page reads no copy of it in.
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, it } from "vitest";
import { clickOn, commandsSent, recordCommands, startInspectedApp, waitForElement } from "./inspectedApp";
import { REAL_SIZE, realMedia } from "./media-fixtures";

it("a downloaded music video is given to the page from its path and becomes the track", async () => {
  const home = mkdtempSync(join(tmpdir(), "mirolune-desktop-"));
  const fakeDir = join(home, "data", "com.mirolune.app", "ytdlp");
  mkdirSync(fakeDir, { recursive: true });
  copyFileSync("tests/desktop/fixtures/fake-yt-dlp", join(fakeDir, "yt-dlp"));
  chmodSync(join(fakeDir, "yt-dlp"), 0o755);
  // What the downloader merges for a music video: 1080p H.264 with AAC in MP4.
  const control = { media: realMedia(REAL_SIZE.mp4_1080p30_song), title: "My Song", steps: [50, 100] };
  writeFileSync(join(fakeDir, "fake-control.json"), JSON.stringify({ ...control, stepDelay: 0.1 }));
  // A returning user whose downloader was checked today.
  const app = await startInspectedApp('[data-tour-target="import-media"]', {
    home,
    storage: { "mirolune.ytdlpUpdateCheckedAt": String(Date.now()) },
  });
  try {
    const { page } = app;
    await clickOn(page, '[data-tour-target="import-media"]');
    await waitForElement(page, '[data-youtube="url"]', 10_000);
    // Typed into the address field as the field's own input events carry it.
    await page.execute((url: string) => {
      const field = document.querySelector('[data-youtube="url"]') as HTMLInputElement;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(field, url);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    }, "https://www.youtube.com/watch?v=vid00000001");
    await recordCommands(page);
    await clickOn(page, '[data-youtube="import"]');

    await waitForElement(page, '[data-track-lane="video"]', 60_000);
    const name = await page.execute(
      () => document.querySelector('[data-track-header="video"] span[title]')?.textContent,
    );
    expect(name).toBe("My Song.mp4");
    await page.waitUntil(
      () =>
        page.execute(() =>
          [...document.querySelectorAll("video")].some((v) => v.readyState >= 2 && v.videoWidth === 1920),
        ),
      { timeout: 60_000, timeoutMsg: "the downloaded video never showed a picture" },
    );
    // The shell copied its download for the player and gave the page the file: no copy read in, no piece pulled,
    // none of its bytes sent back.
    const sent = await commandsSent(page);
    const given = sent.find((command) => command.name === "plugin:media|give");
    expect(given?.answer).toEqual({ given: true });
    const names = sent.map((command) => command.name);
    expect(names.filter((n) => /\|(adopt|give|open|write|close)$/.test(n))).toEqual([
      "plugin:media|adopt",
      "plugin:media|give",
    ]);
    expect(names).not.toContain("youtube_read_chunk");
  } finally {
    await app.close();
  }
}, 180_000);
