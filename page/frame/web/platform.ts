// Which build and which operating system the page runs on.
import { isDesktop } from "../bridge";

export type DetectedOs = "windows" | "macos" | "linux" | "unknown";

/** The visitor's system, from the navigator's platform and user-agent texts. */
export function detectOs(): DetectedOs {
  if (typeof navigator === "undefined") return "unknown";
  const platform = navigator.platform ?? "";
  const agent = navigator.userAgent ?? "";
  if (platform.startsWith("Win") || agent.includes("Windows")) return "windows";
  if (platform.startsWith("Mac") || agent.includes("Macintosh")) return "macos";
  if (platform.includes("Linux") || agent.includes("Linux")) return "linux";
  return "unknown";
}

export function appPlatform(): "desktop" | "web" {
  return isDesktop() ? "desktop" : "web";
}
