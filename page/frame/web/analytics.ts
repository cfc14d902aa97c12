// Page-view counting through the analytics vendor's tag, in the website and the desktop program alike.
import { appPlatform } from "./platform";

/** The publisher's measurement ID. */
const ANALYTICS_MEASUREMENT_ID = "G-MLX7Q2K9PZ";
/** The vendor's tag script; only the pushes onto `dataLayer` below are ours. */
const ANALYTICS_TAG_URL = "https://www.googletagmanager.com/gtag/js";

let loaded = false;

type DataLayerWindow = Window & { dataLayer?: unknown[] };

// The tag reads each entry as an argument list, so entries are `arguments` objects, not arrays.
function gtag(..._args: unknown[]): void {
  const layer = (window as DataLayerWindow).dataLayer;
  // biome-ignore lint/complexity/noArguments: the vendor's tag only understands `arguments` objects
  layer?.push(arguments);
}

export function loadAnalytics(): void {
  if (loaded || typeof window === "undefined") return;
  loaded = true;
  const w = window as DataLayerWindow;
  w.dataLayer ??= [];
  const script = document.createElement("script");
  script.async = true;
  script.src = `${ANALYTICS_TAG_URL}?id=${ANALYTICS_MEASUREMENT_ID}`;
  document.head.appendChild(script);
  gtag("js", new Date());
  gtag("config", ANALYTICS_MEASUREMENT_ID, { send_page_view: false });
  gtag("set", "app_platform", appPlatform());
}

let lastPath: string | undefined;

/** One page view per change of path or query: the same path twice in a row (a layout mounted again) is one. */
export function trackPageView(path: string): void {
  if (!loaded || path === lastPath) return;
  lastPath = path;
  gtag("event", "page_view", { page_path: path, app_platform: appPlatform() });
}
