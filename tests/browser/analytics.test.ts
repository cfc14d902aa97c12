// Web analytics in the web build: the tag script is added once, the set-up pushes come first, and each change
// of path or query pushes one page view. The tag script itself is answered on the machine.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { nextFrames, openEditor } from "./editorPage";
import { holdOutsideRequests } from "./outsideRequests";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const POLL = { timeout: 10_000, interval: 50 };

function dataLayer(page: Page): Promise<unknown[][]> {
  return page.evaluate(() =>
    ((window as unknown as { dataLayer: IArguments[] }).dataLayer ?? []).map((entry) =>
      Array.from(entry).map((v) => (v instanceof Date ? "<date>" : v)),
    ),
  );
}

const pageViews = async (page: Page) => (await dataLayer(page)).filter((e) => e[1] === "page_view");

// The router follows the history the way a link inside the page moves it.
async function goTo(page: Page, path: string): Promise<void> {
  await page.evaluate((to) => {
    window.history.pushState({}, "", to);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
}

test("the tag loads once and every route change pushes one page view", async () => {
  let outside: Awaited<ReturnType<typeof holdOutsideRequests>> = [];
  const page = await openEditor(browser, {
    storage: { "mirolune-had-session": "0" },
    prepare: async (context) => {
      outside = await holdOutsideRequests(context);
    },
  });
  const context = page.context();
  // Each step waits for the router to render it, as a user's clicks would, and for the page to draw once
  // more: a second view of the same step would have been pushed by then.
  await expect.poll(async () => (await pageViews(page)).length, POLL).toBeGreaterThan(0);
  await nextFrames(page);
  expect(await pageViews(page)).toHaveLength(1);

  const entries = await dataLayer(page);
  expect(entries.slice(0, 4)).toEqual([
    ["js", "<date>"],
    ["config", "G-MLX7Q2K9PZ", { send_page_view: false }],
    ["set", "app_platform", "web"],
    ["event", "page_view", { page_path: "/app.html", app_platform: "web" }],
  ]);

  const steps: [string, number][] = [
    ["/editor", 2],
    ["/editor?tab=style", 3],
    ["/editor?tab=style", 3],
    ["/editor", 4],
  ];
  for (const [path, views] of steps) {
    await goTo(page, path);
    await expect.poll(async () => (await pageViews(page)).length, POLL).toBe(views);
    await nextFrames(page);
  }
  expect((await pageViews(page)).map((e) => (e[2] as { page_path: string }).page_path)).toEqual([
    "/app.html",
    "/editor",
    "/editor?tab=style",
    "/editor",
  ]);

  const scripts = await page.evaluate(() =>
    [...document.head.querySelectorAll("script[src]")]
      .map((s) => (s as HTMLScriptElement).src)
      .filter((src) => src.includes("id=G-")),
  );
  expect(scripts).toEqual(["https://www.googletagmanager.com/gtag/js?id=G-MLX7Q2K9PZ"]);
  expect(
    await page.evaluate(
      () => (document.head.querySelector("script[src*='id=G-']") as HTMLScriptElement).async,
    ),
  ).toBe(true);
  expect(outside.filter((r) => r.url.includes("gtag/js")).length).toBe(1);
  await context.close();
});
