// Where the account service and the product website live. Both are build settings: the publisher's addresses
// unless the build sets VITE_MIROLUNE_API_BASE_URL or VITE_MIROLUNE_SITE_BASE_URL.

export const PUBLISHED_API_BASE_URL = "https://api.mirolune.app";
export const PUBLISHED_SITE_BASE_URL = "https://mirolune.app";

/** Page storage key that an automated test run (navigator.webdriver) may use to point at a loopback stand-in. */
export const TEST_SERVICE_KEY = "mirolune.test-service-urls";

function isLoopbackHost(hostname: string): boolean {
  const host = hostname.replace(/^\[|\]$/g, "").toLowerCase();
  return host === "localhost" || host === "::1" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

/**
 * The origin of `value` when it is an HTTPS address, or a plain HTTP one on a loopback host, without a path,
 * query or credentials; otherwise null. The device secret and the session cookies travel to this address, so
 * nothing else is accepted.
 */
export function acceptedBaseUrl(value: unknown): string | null {
  if (typeof value !== "string" || value.trim() === "") return null;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    return null;
  }
  if (url.username || url.password || url.search || url.hash) return null;
  if (url.pathname !== "/" && url.pathname !== "") return null;
  if (url.protocol === "https:") return url.origin;
  if (url.protocol === "http:" && isLoopbackHost(url.hostname)) return url.origin;
  return null;
}

/**
 * `value` as an address the page may send a window to: HTTPS, or plain HTTP on a loopback host; otherwise null.
 * Other schemes ("javascript:", "data:") would run inside a window of the page's own origin.
 */
export function acceptedNavigationUrl(value: unknown): string | null {
  if (typeof value !== "string") return null;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    return null;
  }
  if (url.protocol === "https:") return url.href;
  if (url.protocol === "http:" && isLoopbackHost(url.hostname)) return url.href;
  return null;
}

function buildSetting(value: string | undefined, published: string, name: string): string {
  if (value === undefined || value === "") return published;
  const accepted = acceptedBaseUrl(value);
  if (accepted) return accepted;
  console.error(`[account] ${name} must be an https address (http only on loopback): ${value}`);
  return published;
}

interface ServiceUrls {
  apiBaseUrl: string;
  siteBaseUrl: string;
}

// Only a browser driven by automation honours the stored override, and only for loopback addresses, so a
// test can aim the shipped page at a stand-in service without a second build.
function testOverride(): Partial<ServiceUrls> {
  try {
    if (typeof navigator === "undefined" || !navigator.webdriver) return {};
    const stored = JSON.parse(
      localStorage.getItem(TEST_SERVICE_KEY) ?? "null",
    ) as Partial<ServiceUrls> | null;
    if (!stored || typeof stored !== "object") return {};
    const loopback = (value: unknown) => {
      const accepted = acceptedBaseUrl(value);
      return accepted && isLoopbackHost(new URL(accepted).hostname) ? accepted : undefined;
    };
    const result: Partial<ServiceUrls> = {};
    const api = loopback(stored.apiBaseUrl);
    const site = loopback(stored.siteBaseUrl);
    if (api) result.apiBaseUrl = api;
    if (site) result.siteBaseUrl = site;
    return result;
  } catch {
    return {};
  }
}

const env: Record<string, string | undefined> = import.meta.env ?? {};
const override = testOverride();

/** The account service's base URL: "/api/auth" and "/v1/..." live under it. */
export const apiBaseUrl: string =
  override.apiBaseUrl ??
  buildSetting(env.VITE_MIROLUNE_API_BASE_URL, PUBLISHED_API_BASE_URL, "VITE_MIROLUNE_API_BASE_URL");

/** The product website's base URL: the desktop opens its device link page. */
export const siteBaseUrl: string =
  override.siteBaseUrl ??
  buildSetting(env.VITE_MIROLUNE_SITE_BASE_URL, PUBLISHED_SITE_BASE_URL, "VITE_MIROLUNE_SITE_BASE_URL");
