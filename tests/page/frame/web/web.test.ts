// The visitor's system, the installer it is offered, and the download report.
import { afterEach, describe, expect, test, vi } from "vitest";
import {
  desktopDownloads,
  desktopDownloadUrl,
  macArmDownloadUrl,
  macIntelDownloadUrl,
  releasesPageUrl,
  trackDownloadClick,
} from "../../../../page/frame/web/downloads";
import { detectOs } from "../../../../page/frame/web/platform";

function pretend(platform: string, userAgent: string): void {
  vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
}

const WIN_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";
const MAC_UA =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.0 Safari/605.1.15";
const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";
const ANDROID_UA =
  "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36";
const IPHONE_UA = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148";

describe("detectOs", () => {
  test.each([
    ["Win32", WIN_UA, "windows"],
    ["", WIN_UA, "windows"],
    ["MacIntel", MAC_UA, "macos"],
    ["MacIntel", "", "macos"],
    ["Linux x86_64", LINUX_UA, "linux"],
    ["Linux armv8l", ANDROID_UA, "linux"],
    ["iPhone", IPHONE_UA, "unknown"],
    ["", "", "unknown"],
    // The platform text wins over a user agent of another system.
    ["Win32", MAC_UA, "windows"],
  ])("platform %j, agent %j → %s", (platform, agent, os) => {
    pretend(platform, agent);
    expect(detectOs()).toBe(os);
  });
});

describe("download addresses", () => {
  const empty = { version: "1.3.0", windows: "", macosArm: "", macosIntel: "", linux: "" };

  test.each([
    ["Win32", WIN_UA, desktopDownloads.windows],
    ["Linux x86_64", LINUX_UA, desktopDownloads.linux],
    ["MacIntel", MAC_UA, releasesPageUrl],
    ["iPhone", IPHONE_UA, releasesPageUrl],
  ])("%s gets %s", (platform, agent, url) => {
    pretend(platform, agent);
    expect(desktopDownloadUrl()).toBe(url);
    expect(desktopDownloadUrl(empty)).toBe(releasesPageUrl);
  });

  test("the assets of release v1.3.0, each falling back to the releases page when empty", () => {
    expect(desktopDownloads.windows).toMatch(/\/v1\.3\.0\/MiroLune_1\.3\.0_x64-setup\.exe$/);
    expect(desktopDownloads.linux).toMatch(/\/v1\.3\.0\/mirolune_1\.3\.0_amd64\.AppImage$/);
    expect(macArmDownloadUrl()).toMatch(/\/MiroLune_1\.3\.0_aarch64\.dmg$/);
    expect(macIntelDownloadUrl()).toMatch(/\/MiroLune_1\.3\.0_x64\.dmg$/);
    expect(macArmDownloadUrl(empty)).toBe(releasesPageUrl);
    expect(macIntelDownloadUrl(empty)).toBe(releasesPageUrl);
  });
});

describe("trackDownloadClick", () => {
  afterEach(() => vi.unstubAllGlobals());

  test("posts the system and the source, and swallows a failure", async () => {
    pretend("Linux x86_64", LINUX_UA);
    const fetchMock = vi.fn(() => Promise.reject(new TypeError("offline")));
    vi.stubGlobal("fetch", fetchMock);
    expect(() => trackDownloadClick("editor_header")).not.toThrow();
    await Promise.resolve();
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://api.mirolune.app/v1/download/track");
    expect(init.method).toBe("POST");
    expect(new Headers(init.headers).get("Content-Type")).toBe("application/json");
    expect(JSON.parse(init.body as string)).toEqual({ os: "linux", source: "editor_header" });
  });
});
