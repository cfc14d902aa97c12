// Starts the real desktop program through WebKitWebDriver (Debian's webkit2gtk-driver) for a test file.
// Each run gets its own data, cache and temporary folders, so the user's own storage is never touched.
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { remote } from "webdriverio";

export const PROGRAM = resolve(process.env.MIROLUNE_BINARY ?? "build/mirolune");
const DRIVER = process.env.MIROLUNE_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

export type Browser = WebdriverIO.Browser;

export interface DesktopApp {
  browser: Browser;
  home: string;
  close(options?: { keepHome?: boolean }): Promise<void>;
}

function freePort(): Promise<number> {
  return new Promise((done, failed) => {
    const server = createServer();
    server.on("error", failed);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

async function waitForDriver(port: number, driver: ChildProcess): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start");
}

/** Starts the program; `home` reuses the folders of an earlier start (kept when the app closes). */
/**
 * Makes the system's default program for web, mail and phone addresses and for folders a fake one that records
 * what it was asked to open in `home`/opened.txt, so the tests never start a real browser.
 */
function installFakeOpener(home: string): void {
  const apps = join(home, "data", "applications");
  mkdirSync(apps, { recursive: true });
  mkdirSync(join(home, "config"), { recursive: true });
  const program = join(home, "fake-opener.sh");
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(home, "opened.txt")}'\n`, {
    mode: 0o755,
  });
  const types = [
    "x-scheme-handler/http",
    "x-scheme-handler/https",
    "x-scheme-handler/mailto",
    "x-scheme-handler/tel",
    "inode/directory",
  ];
  writeFileSync(
    join(apps, "mirolune-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test opener\nExec=${program} %u\nMimeType=${types.join(";")};\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(home, "config", "mimeapps.list"),
    `[Default Applications]\n${types.map((t) => `${t}=mirolune-test-opener.desktop`).join("\n")}\n`,
  );
}

/** What the fake system opener was asked to open, in order. */
export function openedAddresses(home: string): string[] {
  const file = join(home, "opened.txt");
  return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean) : [];
}

// The program the driver started and its web processes, so a test can wait for them before reusing folders.
function programPids(driverPid: number | undefined): number[] {
  const children = (pid: number): number[] => {
    try {
      return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" })
        .split("\n")
        .filter(Boolean)
        .map(Number);
    } catch {
      return [];
    }
  };
  const found: number[] = [];
  const queue = driverPid === undefined ? [] : children(driverPid);
  while (queue.length > 0) {
    const pid = queue.shift() as number;
    found.push(pid);
    queue.push(...children(pid));
  }
  return found;
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function waitForExit(pids: number[]): Promise<void> {
  const deadline = Date.now() + 10_000;
  while (pids.some(alive) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  for (const pid of pids.filter(alive)) process.kill(pid, "SIGKILL");
}

export async function startApp(reuseHome?: string): Promise<DesktopApp> {
  if (!existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: run make build first`);
  const home = reuseHome ?? mkdtempSync(join(tmpdir(), "mirolune-desktop-"));
  mkdirSync(join(home, "tmp"), { recursive: true });
  installFakeOpener(home);
  const port = await freePort();
  // The program starts in the test's own folder: the file chooser opens in the working folder, and a
  // checkout's folder there made the typed path of the open-dialog tests complete to something else.
  const driver = spawn(DRIVER, [`--port=${port}`, "--host=127.0.0.1"], {
    cwd: home,
    env: {
      ...process.env,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_CONFIG_HOME: join(home, "config"),
      TMPDIR: join(home, "tmp"),
      MESA_SHADER_CACHE_DISABLE: "true",
      // The file chooser remembers its settings; keep them in memory, away from the user's own.
      GSETTINGS_BACKEND: "memory",
    },
    stdio: ["ignore", "ignore", "inherit"],
  });
  await waitForDriver(port, driver);
  const browser = await remote({
    hostname: "127.0.0.1",
    port,
    path: "/",
    logLevel: "silent",
    connectionRetryCount: 0,
    capabilities: {
      "webkitgtk:browserOptions": { binary: PROGRAM, args: ["--automation"] },
      "wdio:enforceWebDriverClassic": true,
    } as WebdriverIO.Capabilities,
  });
  return {
    browser,
    home,
    async close({ keepHome = false } = {}) {
      const program = programPids(driver.pid);
      // Close the session before the program: the driver answers "no such window" once it has gone.
      await browser.deleteSession().catch(() => {});
      const exited = new Promise((done) => driver.once("exit", done));
      driver.kill("SIGTERM");
      await exited;
      // WebKit's helper processes outlive the program by a few seconds while they store the page's data.
      await waitForExit(program);
      if (!keepHome) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
}

/**
 * Makes the window a returning user's: once the first load is complete, English and the tour seen (with
 * `storage` besides) go into local storage, the page reloads and `ready` is waited for. `settleMs` waits
 * between the write and the reload, for storage the engine must have stored before the page reads it.
 */
export async function asReturningUser(
  browser: Browser,
  {
    storage = {},
    ready = "header",
    settleMs = 0,
  }: { storage?: Record<string, string>; ready?: string; settleMs?: number } = {},
): Promise<void> {
  await browser.waitUntil(async () => (await browser.execute(() => document.readyState)) === "complete", {
    timeout: 20_000,
  });
  await browser.execute((extra: Record<string, string>) => {
    localStorage.setItem("mirolune-lang", "en");
    localStorage.setItem("mirolune-onboarding-tour-seen", "1");
    for (const [key, value] of Object.entries(extra)) localStorage.setItem(key, value);
  }, storage);
  if (settleMs > 0) await new Promise((r) => setTimeout(r, settleMs));
  await browser.refresh();
  await browser.$(ready).waitForExist({ timeout: 20_000 });
}

// Runs fn in the page and waits for the promise it returns; rejections come back as { rejected: text }.
export async function inPage<T>(browser: Browser, fn: string, ...args: unknown[]): Promise<T> {
  return browser.executeAsync(
    (source: string, params: unknown[], done: (value: unknown) => void) => {
      // biome-ignore lint/security/noGlobalEval: the test sends the function's source text
      const call = (0, eval)(`(${source})`) as (...a: unknown[]) => Promise<unknown>;
      Promise.resolve()
        .then(() => call(...params))
        .then(
          (value) => done({ value }),
          (error) => done({ rejected: typeof error === "string" ? error : `not a text: ${String(error)}` }),
        );
    },
    fn,
    args,
  ) as Promise<T>;
}
