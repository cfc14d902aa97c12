// The header's media button and import panel in Chromium: the popover that hides instead of closing,
// the pulse and badge, and files added by drop and by picker.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { baseUrl, launchChromium } from "./chromium";
import { monoWavBytes } from "./pages/wav";

let browser: Browser;
let page: Page;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
beforeEach(async () => {
  await page?.context().close();
  page = await (await browser.newContext()).newPage();
  page.on("pageerror", (error) => console.error("[page]", error));
  await page.goto(`${baseUrl()}/tests/browser/pages/media/index.html`);
  await page.locator("header").waitFor({ timeout: 20_000 });
});

const button = () => page.locator('[data-tour-target="import-media"]');
const popover = () => page.locator('[data-media="popover"]');
const trackNames = () =>
  page.evaluate(() =>
    (
      window as unknown as { projectStore: { getState(): { tracks: { name: string; type: string }[] } } }
    ).projectStore
      .getState()
      .tracks.map((t) => `${t.type}:${t.name}`),
  );

// Drops files made in the page onto the drop zone: [name, type] pairs; audio files are short silent WAVs.
async function dropFiles(files: [string, string][]) {
  // 0.1 s of silence at 8 kHz.
  const wav = Array.from(monoWavBytes(0.1, 8000, () => 0));
  await page.locator('[data-media="drop-zone"]').evaluate(
    (zone, [list, wavBytes]) => {
      const transfer = new DataTransfer();
      for (const [name, type] of list)
        transfer.items.add(
          new File([type.startsWith("audio/") ? new Uint8Array(wavBytes) : new Uint8Array(64)], name, {
            type,
          }),
        );
      zone.dispatchEvent(
        new DragEvent("dragover", { dataTransfer: transfer, bubbles: true, cancelable: true }),
      );
      zone.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    },
    [files, wav] as const,
  );
}

describe("media button and panel", () => {
  test("pulses without media, opens and hides the same panel on Escape and outside presses", async () => {
    expect(await button().getAttribute("class")).toContain("animate-glow-pulse");
    expect(await popover().count()).toBe(0);
    await button().click();
    await popover().waitFor();
    expect(await button().getAttribute("class")).not.toContain("animate-glow-pulse");
    expect(await page.locator('[data-media="selector"] h2').textContent()).toBe("Media Asset");
    const box = await popover().boundingBox();
    const anchor = await button().boundingBox();
    expect(box?.width).toBe(380);
    expect(Math.round((box?.x ?? 0) + (box?.width ?? 0))).toBe(
      Math.round((anchor?.x ?? 0) + (anchor?.width ?? 0)),
    );
    await popover().evaluate((el) => {
      (el as HTMLElement & { marked?: boolean }).marked = true;
    });

    await page.keyboard.press("Escape");
    await popover().waitFor({ state: "hidden" });
    await button().click();
    await popover().waitFor();
    await page.mouse.click(5, 500);
    await popover().waitFor({ state: "hidden" });
    // hidden, never removed: the panel (and a running import in it) lives on
    await button().click();
    expect(await popover().evaluate((el) => (el as HTMLElement & { marked?: boolean }).marked)).toBe(true);
    await page.locator('[data-media="selector"] button[title="Close"]').click();
    await popover().waitFor({ state: "hidden" });
  });

  test("dropping two videos and an audio file adds the first video and the audio, video first", async () => {
    await button().click();
    const zone = page.locator('[data-media="drop-zone"]');
    expect(await zone.textContent()).toContain("Upload Music or Background Video");
    await zone.dispatchEvent("dragover");
    expect(await zone.getAttribute("data-dragging")).toBe("true");
    await zone.dispatchEvent("dragleave");
    expect(await zone.getAttribute("data-dragging")).toBeNull();

    await dropFiles([
      ["song.wav", "audio/wav"],
      ["first.mp4", "video/mp4"],
      ["notes.txt", "text/plain"],
      ["second.webm", "video/webm"],
    ]);
    await page.locator('[data-media="badge"]', { hasText: "2" }).waitFor({ timeout: 15_000 });
    expect(await trackNames()).toEqual(["video:first.mp4", "audio:song.wav"]);
    expect(await page.locator('[data-media="count"]').textContent()).toBe("2 Channels");
    expect(await zone.textContent()).toContain("Upload Audio Tracks");
    expect(await button().getAttribute("class")).not.toContain("animate-glow-pulse");
  });

  test("the picker adds a file, and the same file can be chosen again", async () => {
    await button().click();
    const input = page.locator('[data-media="file-input"]');
    expect(await input.getAttribute("accept")).toBe("audio/*,video/*");
    const wav = { name: "take.wav", mimeType: "audio/wav", buffer: Buffer.alloc(64) };
    await input.setInputFiles(wav);
    await page.locator('[data-media="badge"]', { hasText: "1" }).waitFor({ timeout: 15_000 });
    expect(await input.inputValue()).toBe("");
    await input.setInputFiles(wav);
    // the second choice replaces the first audio track
    await page.locator("[data-toast-type] p", { hasText: "Audio track replaced" }).waitFor();
    expect(await trackNames()).toEqual(["audio:take.wav"]);
  });
});
