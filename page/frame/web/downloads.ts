// The desktop program's download addresses and the report of each download click.
import { apiBaseUrl } from "../account/config";
import { detectOs } from "./platform";

/** The publisher's release page; every missing installer falls back to it. */
export const releasesPageUrl = "https://releases.mirolune.app/mirolune/releases";

const assetUrl = (name: string) => `${releasesPageUrl}/download/v1.3.0/${name}`;

export interface DesktopDownloads {
  version: string;
  windows: string;
  macosArm: string;
  macosIntel: string;
  linux: string;
}

export const desktopDownloads: DesktopDownloads = {
  version: "1.3.0",
  windows: assetUrl("MiroLune_1.3.0_x64-setup.exe"),
  macosArm: assetUrl("MiroLune_1.3.0_aarch64.dmg"),
  macosIntel: assetUrl("MiroLune_1.3.0_x64.dmg"),
  linux: assetUrl("mirolune_1.3.0_amd64.AppImage"),
};

const orReleasesPage = (address: string) => address || releasesPageUrl;

/** The installer for this system: Windows and Linux get theirs, macOS (two builds) and others the releases page. */
export function desktopDownloadUrl(downloads: DesktopDownloads = desktopDownloads): string {
  switch (detectOs()) {
    case "windows":
      return orReleasesPage(downloads.windows);
    case "linux":
      return orReleasesPage(downloads.linux);
    default:
      return releasesPageUrl;
  }
}

export function macArmDownloadUrl(downloads: DesktopDownloads = desktopDownloads): string {
  return orReleasesPage(downloads.macosArm);
}

export function macIntelDownloadUrl(downloads: DesktopDownloads = desktopDownloads): string {
  return orReleasesPage(downloads.macosIntel);
}

/** Tells the account service where a download link was followed; never awaited, failures ignored. */
export function trackDownloadClick(source: string): void {
  try {
    fetch(`${apiBaseUrl}/v1/download/track`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ os: detectOs(), source }),
      keepalive: true,
    }).catch(() => {});
  } catch {
    // no fetch in this environment
  }
}
