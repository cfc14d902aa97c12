// The window's web process ended from outside (as a crash or the kernel would end it): the program logs why,
// loads the editor again in a new web process and tells the user with a toast, and the window takes clicks
// again. WebKit ends the automation session together with the web process, so the test goes on in a new
// session attached to the same running program, and clicks with real X input through xdotool.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, expect, it } from "vitest";
import { asReturningUser, type Browser, type DesktopApp, startApp, webProcessPids } from "./app";
import { requireXdotool } from "./dialogs";

let app: DesktopApp;

beforeAll(async () => {
  requireXdotool("the restarted window's click test");
  app = await startApp();
  await asReturningUser(app.browser);
});

afterAll(async () => {
  await app?.close();
});

const RESTART_TEXT = "The editor view stopped unexpectedly and was restarted.";

const toastTexts = (browser: Browser) =>
  browser.execute(() => [...document.querySelectorAll("[data-toast-type]")].map((t) => t.textContent ?? ""));

// Clicks the middle of the element with the X server's pointer, in the program's own window.
async function clickWithX(browser: Browser, selector: string): Promise<void> {
  const box = await browser.execute((s: string) => {
    const r = (document.querySelector(s) as HTMLElement).getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, selector);
  const window = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], {
    encoding: "utf8",
  })
    .trim()
    .split("\n")[0];
  execFileSync("xdotool", ["mousemove", "--window", window, String(box.x), String(box.y), "click", "1"]);
}

it("a killed web process: the shell logs why and loads the editor again with a toast, and the window takes clicks", async () => {
  const before = webProcessPids(app.pid);
  expect(before.length).toBeGreaterThan(0);
  await app.browser.execute(() => {
    (window as unknown as { beforeTheEnd: boolean }).beforeTheEnd = true;
  });

  const ended = app.browser;
  for (const pid of before) process.kill(pid, "SIGKILL");
  const killedAt = Date.now();
  // The session ends with the web process, the program does not. A session attached before the program has
  // handled the end would be ended with it: wait until the driver says the old one is gone.
  await expect
    .poll(
      () =>
        ended
          .execute(() => 1)
          .then(
            () => "still answering",
            (error: unknown) => String(error),
          ),
      {
        timeout: 20_000,
        interval: 100,
      },
    )
    .toMatch(/invalid session id|session deleted/);
  const browser = await app.newSession();
  await browser.waitUntil(async () => (await toastTexts(browser)).some((t) => t.includes(RESTART_TEXT)), {
    timeout: 20_000,
    interval: 100,
    timeoutMsg: `no restart toast; toasts: ${JSON.stringify(await toastTexts(browser).catch(() => []))}`,
  });
  console.log(`the editor was back with its toast ${Date.now() - killedAt} ms after the kill`);

  const toast = (await toastTexts(browser)).find((t) => t.includes(RESTART_TEXT)) ?? "";
  expect(toast).toContain("the web process crashed");
  expect(app.stderr()).toContain("the window's page stopped: the web process crashed; loading it again");
  expect(
    await browser.execute(() => (window as unknown as { beforeTheEnd?: boolean }).beforeTheEnd ?? null),
  ).toBe(null);
  const after = webProcessPids(app.pid);
  expect(after.length).toBeGreaterThan(0);
  expect(after.filter((pid) => before.includes(pid))).toEqual([]);

  // A click of the real pointer reaches the new page: the header menu opens.
  await browser.$('[data-header-menu="button"]').waitForDisplayed({ timeout: 10_000 });
  await clickWithX(browser, '[data-header-menu="button"]');
  await browser.$('[data-header-menu="list"]').waitForExist({ timeout: 10_000 });

  // The toast belongs to the restart alone: an ordinary reload afterwards is not marked and shows none. The
  // menu's click is a React update, and React runs the effects of earlier renders (the root's start-up effect,
  // which shows the restart toast) before it renders one: once the menu list shows, such a toast is on the page.
  await browser.refresh();
  await browser.$('[data-header-menu="button"]').waitForExist({ timeout: 20_000 });
  const reloaded = await browser.executeAsync(
    (restartText: string, done: (seen: { marked: boolean; restartToasts: number }) => void) => {
      const seen = () => {
        observer.disconnect();
        done({
          marked: "__MIROLUNE_VIEW_RESTARTED__" in window,
          restartToasts: [...document.querySelectorAll("[data-toast-type]")].filter((t) =>
            (t.textContent ?? "").includes(restartText),
          ).length,
        });
      };
      const observer = new MutationObserver(() => {
        if (document.querySelector('[data-header-menu="list"]')) seen();
      });
      observer.observe(document.body, { childList: true, subtree: true });
      (document.querySelector('[data-header-menu="button"]') as HTMLElement).click();
    },
    RESTART_TEXT,
  );
  expect(reloaded).toEqual({ marked: false, restartToasts: 0 });
});
