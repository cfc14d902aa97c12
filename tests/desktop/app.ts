// Starts the real desktop program and drives it through WebKitWebDriver (Debian's webkit2gtk-driver) for a
// test file. Each run gets its own data, cache and temporary folders, so the user's own storage is never
// touched. The harness starts the program itself and the driver attaches to it, so a failed test can say how
// the program and its web process ended (see report()), not only what the driver answered last.
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { remote } from "webdriverio";
import { noteStarted } from "./reports";

export const PROGRAM = resolve(process.env.MIROLUNE_BINARY ?? "build/mirolune");

/** The program's own temporary folder under a test home: downloads and export uploads go there. */
export const programTempFolder = (home: string) => join(home, "cache", "com.mirolune.app", "tmp");
const DRIVER = process.env.MIROLUNE_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

export type Browser = WebdriverIO.Browser;

export interface DesktopApp {
  browser: Browser;
  home: string;
  /** The program's process id. */
  pid: number;
  /** What the program wrote to standard error so far. */
  stderr(): string;
  /** How the program and its web processes stand or ended, with the shell's lines about the web process. */
  report(): string;
  /**
   * Attaches a new WebDriver session to the running program and makes it `browser`. WebKit ends the
   * automation session when the window's web process ends, while the program and its window go on.
   */
  newSession(): Promise<Browser>;
  close(options?: { keepHome?: boolean }): Promise<void>;
}

// What the shell writes when its window's web process ended, stopped answering or answers again.
const WEB_PROCESS_LINE = "the window's page ";
const STDERR_TAIL_LINES = 25;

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

// The program's child processes (WebKit's web and network processes and their children), by process id.
function descendants(pid: number): number[] {
  const children = (of: number): number[] => {
    try {
      return execFileSync("pgrep", ["-P", String(of)], { encoding: "utf8" })
        .split("\n")
        .filter(Boolean)
        .map(Number);
    } catch {
      return [];
    }
  };
  const found: number[] = [];
  const queue = children(pid);
  while (queue.length > 0) {
    const next = queue.shift() as number;
    found.push(next);
    queue.push(...children(next));
  }
  return found;
}

// The name of the process's program file (its "comm" is cut to 15 characters).
function processName(pid: number): string {
  try {
    return basename(readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0]);
  } catch {
    return "?";
  }
}

/** The program's web processes (WebKitWebProcess), by process id. */
export function webProcessPids(programPid: number): number[] {
  return descendants(programPid).filter((pid) => processName(pid) === "WebKitWebProcess");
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

/** Starts the program; `home` reuses the folders of an earlier start (kept when the app closes). */
export async function startApp(reuseHome?: string): Promise<DesktopApp> {
  if (!existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: run make build first`);
  const home = reuseHome ?? mkdtempSync(join(tmpdir(), "mirolune-desktop-"));
  mkdirSync(join(home, "tmp"), { recursive: true });
  installFakeOpener(home);
  const inspectorPort = await freePort();
  const driverPort = await freePort();
  const began = Date.now();
  // The program starts in the test's own folder: the file chooser opens in the working folder, and a
  // checkout's folder there made the typed path of the open-dialog tests complete to something else.
  // It serves WebKit's remote inspector on loopback, where the driver attaches to it.
  const program = spawn(PROGRAM, ["--automation"], {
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
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`,
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  program.stderr?.setEncoding("utf8");
  program.stderr?.on("data", (chunk: string) => {
    stderr += chunk;
    process.stderr.write(chunk);
  });
  let ended: string | null = null;
  let closing = false;
  const exited = new Promise<void>((done) =>
    program.once("exit", (code, signal) => {
      const after = `${((Date.now() - began) / 1000).toFixed(1)} s after its start`;
      ended = `${signal !== null ? `ended by signal ${signal}` : `exited with status ${code}`}, ${after}${closing ? ", when the test closed it" : ", before the test closed it"}`;
      done();
    }),
  );
  const webProcessesAtStart: number[] = [];

  const report = (): string => {
    const lines = [`program ${PROGRAM} (pid ${program.pid}): ${ended ?? "still running"}`];
    const now = ended === null && program.pid !== undefined ? webProcessPids(program.pid) : [];
    const gone = webProcessesAtStart.filter((pid) => !now.includes(pid));
    lines.push(
      `web processes: ${now.length > 0 ? `running ${now.join(", ")}` : "none running"}${gone.length > 0 ? `; gone since the session began: ${gone.join(", ")}` : ""}`,
    );
    const shellLines = stderr.split("\n").filter((l) => l.includes(WEB_PROCESS_LINE));
    lines.push(
      shellLines.length > 0
        ? `the shell about its web process:\n  ${shellLines.join("\n  ")}`
        : "the shell wrote nothing about its web process ending or hanging",
    );
    const tail = stderr.trimEnd().split("\n").slice(-STDERR_TAIL_LINES);
    lines.push(`the program's standard error ends with:\n  ${tail.join("\n  ")}`);
    return lines.join("\n");
  };

  const driver = spawn(
    DRIVER,
    [`--port=${driverPort}`, "--host=127.0.0.1", `--target=127.0.0.1:${inspectorPort}`],
    {
      cwd: home,
      env: process.env,
      stdio: ["ignore", "ignore", "inherit"],
    },
  );
  const stopBoth = async () => {
    closing = true;
    driver.kill("SIGTERM");
    if (ended === null) program.kill("SIGTERM");
    await exited;
  };
  const session = () =>
    remote({
      hostname: "127.0.0.1",
      port: driverPort,
      path: "/",
      logLevel: "silent",
      connectionRetryCount: 0,
      capabilities: { "wdio:enforceWebDriverClassic": true } as WebdriverIO.Capabilities,
    });
  let browser: Browser;
  try {
    await waitForDriver(driverPort, driver);
    browser = await session();
  } catch (error) {
    const text = report();
    await stopBoth();
    throw new Error(`${error instanceof Error ? error.message : String(error)}\n${text}`);
  }
  if (program.pid !== undefined) webProcessesAtStart.push(...webProcessPids(program.pid));

  const app: DesktopApp = {
    browser,
    home,
    async newSession() {
      await app.browser.deleteSession().catch(() => {});
      app.browser = await session();
      return app.browser;
    },
    pid: program.pid ?? -1,
    stderr: () => stderr,
    report,
    async close({ keepHome = false } = {}) {
      const helpers = program.pid !== undefined ? descendants(program.pid) : [];
      closing = true;
      // Close the window as a user would, which ends the program, then the session (the driver attached to the
      // program and leaves it running when only the session ends).
      await app.browser.closeWindow().catch(() => {});
      await app.browser.deleteSession().catch(() => {});
      const driverExited = new Promise((done) => driver.once("exit", done));
      driver.kill("SIGTERM");
      await driverExited;
      const timer = setTimeout(() => program.kill("SIGKILL"), 10_000);
      await exited;
      clearTimeout(timer);
      // WebKit's helper processes outlive the program by a few seconds while they store the page's data.
      await waitForExit(helpers);
      if (!keepHome) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    },
  };
  noteStarted(app);
  return app;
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

/**
 * Ends the window's web processes as a crash would, waits until WebKit has ended the automation session with
 * them (a session attached before that would be ended too), and answers a new session attached to the program.
 */
export async function endWebProcess(app: DesktopApp): Promise<Browser> {
  const ended = app.browser;
  for (const pid of webProcessPids(app.pid)) process.kill(pid, "SIGKILL");
  const deadline = Date.now() + 20_000;
  for (;;) {
    const answer = await ended
      .execute(() => 1)
      .then(
        () => "still answering",
        (error: unknown) => String(error),
      );
    if (/invalid session id|session deleted/.test(answer)) break;
    if (Date.now() > deadline) throw new Error(`the ended web process's session still answers: ${answer}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  return app.newSession();
}

/**
 * Keeps the text of every toast the window shows from now on: a toast lives 4 s, which a few round trips to
 * a window on a busy machine can outlast. `toastsSeen` reads them back, oldest first.
 */
export async function recordToasts(browser: Browser): Promise<void> {
  await browser.execute(() => {
    const seen: string[] = [];
    (window as unknown as { __toastsSeen: string[] }).__toastsSeen = seen;
    new MutationObserver((changes) => {
      for (const change of changes)
        for (const node of change.addedNodes)
          if (node instanceof Element)
            for (const toast of [node, ...node.querySelectorAll("[data-toast-type]")])
              if (toast.matches("[data-toast-type]")) seen.push(toast.textContent ?? "");
    }).observe(document.body, { childList: true, subtree: true });
  });
}

export const toastsSeen = (browser: Browser): Promise<string[]> =>
  browser.execute(() => [...((window as unknown as { __toastsSeen?: string[] }).__toastsSeen ?? [])]);
