// Starts the real desktop program and drives it through WebKitWebDriver (Debian's webkit2gtk-driver) for a
// test file. Each run gets its own data, cache and temporary folders, so the user's own storage is never
// touched. The harness starts the program itself and the driver attaches to it, so a failed test can say how
// the program and its web process ended (see report()), not only what the driver answered last.
import { type ChildProcess, execFileSync, spawn, spawnSync } from "node:child_process";
import {
  closeSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  readSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { constants, tmpdir } from "node:os";
import { basename, dirname, isAbsolute, join, resolve } from "node:path";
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

/**
 * `count` ports free on loopback, all held open until every one is chosen: a port closed before the next is
 * asked for may be handed out again, and the inspector and the driver then both asked for the same one.
 */
export async function freePorts(count: number): Promise<number[]> {
  const servers = Array.from({ length: count }, () => createServer());
  try {
    return await Promise.all(
      servers.map(
        (server) =>
          new Promise<number>((done, failed) => {
            server.on("error", failed);
            server.listen(0, "127.0.0.1", () => {
              const address = server.address();
              done(typeof address === "object" && address ? address.port : 0);
            });
          }),
      ),
    );
  } finally {
    await Promise.all(servers.map((server) => new Promise((closed) => server.close(closed))));
  }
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
export function descendants(pid: number): number[] {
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

/** Field `field` (counted from 1, as proc(5) does) of a "stat" line of /proc. */
function statField(stat: string, field: number): string {
  // The fields after the name (which may hold spaces) start with the 3rd, the state.
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[field - 3];
}

/** Every thread of the processes `pids` still running: its process's id, its name and its "stat" line. */
function threadsOf(pids: number[]): { pid: number; thread: string; stat: string }[] {
  const found: { pid: number; thread: string; stat: string }[] = [];
  for (const pid of pids) {
    let tasks: string[];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue; // ended meanwhile
    }
    for (const task of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, "utf8");
        found.push({ pid, thread: stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")")), stat });
      } catch {
        // ended meanwhile
      }
    }
  }
  return found;
}

/**
 * The threads of the program and of every process it started that run under a real-time scheduling policy
 * (FIFO or round-robin), as "process/thread policy".
 */
export function realtimeThreads(programPid: number): string[] {
  const found: string[] = [];
  for (const { pid, thread, stat } of threadsOf([programPid, ...descendants(programPid)])) {
    const policy = Number(statField(stat, 41));
    if (policy === 1 || policy === 2)
      found.push(`${processName(pid)}/${thread} ${policy === 1 ? "FIFO" : "round-robin"}`);
  }
  return found;
}

/** The niceness of process `pid` (its first thread). */
export function processNiceness(pid: number): number {
  return Number(statField(readFileSync(`/proc/${pid}/stat`, "utf8"), 19));
}

/** Every thread of the program's processes called `name` (WebKitNetworkProcess), as "thread niceness". */
export function threadNiceness(programPid: number, name: string): string[] {
  const pids = descendants(programPid).filter((pid) => processName(pid) === name);
  return threadsOf(pids).map(({ thread, stat }) => `${thread} ${statField(stat, 19)}`);
}

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

const CORE_PATTERN = "/proc/sys/kernel/core_pattern";

/**
 * The folder where the kernel writes the core file of a crashed process that runs in `cwd`, or why no core file
 * reaches a folder the harness can read. The program and its web processes run in the test's home.
 */
function coreFolder(cwd: string): { folder: string } | { none: string } {
  let pattern: string;
  try {
    pattern = readFileSync(CORE_PATTERN, "utf8").trim();
  } catch {
    return { none: `${CORE_PATTERN} cannot be read` };
  }
  if (pattern.startsWith("|")) {
    const handler = pattern.slice(1).trim().split(/\s+/)[0] ?? "";
    return {
      none: `${CORE_PATTERN} hands core files to ${handler}${existsSync(handler) ? "" : ", which is not installed here, so none is written"}`,
    };
  }
  return { folder: isAbsolute(pattern) ? dirname(pattern) : resolve(cwd, dirname(pattern || "core")) };
}

/** Why no core file of a crash reaches a folder the harness can read on this machine, or null when one does. */
export function whyNoCoreFiles(): string | null {
  const where = coreFolder(tmpdir());
  return "none" in where ? where.none : null;
}

function readAt(fd: number, offset: number, length: number): Buffer {
  const bytes = Buffer.alloc(length);
  return bytes.subarray(0, readSync(fd, bytes, 0, length, offset));
}

interface CoreNotes {
  /** The command line, at most 80 bytes (NT_PRPSINFO); empty when the notes were cut short. */
  commandLine: string;
  /** The signal that ended the process (NT_PRSTATUS of its first thread), such as "SIGSEGV". */
  signal: string;
}

// The first of a number's names: SIGABRT rather than its alias SIGIOT.
const signalNames = new Map<number, string>();
for (const [name, number] of Object.entries(constants.signals))
  if (!signalNames.has(number)) signalNames.set(number, name);

/**
 * What the core file at `path` says of the process that left it, or null when it is no core file of a 64-bit
 * little-endian machine. The name the pattern gives a core file may say nothing of the program; the notes do.
 */
function coreNotes(path: string): CoreNotes | null {
  let fd: number | undefined;
  try {
    fd = openSync(path, "r");
    const header = readAt(fd, 0, 64);
    const isCore =
      header.length === 64 && header.readUInt32BE(0) === 0x7f454c46 && header.readUInt16LE(16) === 4;
    if (!isCore || header[4] !== 2 || header[5] !== 1) return null;
    const found: CoreNotes = { commandLine: "", signal: "an unknown signal" };
    const tableAt = Number(header.readBigUInt64LE(32));
    const entrySize = header.readUInt16LE(54);
    for (let i = 0; i < header.readUInt16LE(56); i++) {
      const entry = readAt(fd, tableAt + i * entrySize, 56);
      if (entry.length < 56 || entry.readUInt32LE(0) !== 4) continue; // PT_NOTE
      const notes = readAt(fd, Number(entry.readBigUInt64LE(8)), Number(entry.readBigUInt64LE(32)));
      for (let at = 0; at + 12 <= notes.length; ) {
        const nameSize = notes.readUInt32LE(at);
        const descSize = notes.readUInt32LE(at + 4);
        const type = notes.readUInt32LE(at + 8);
        const descAt = at + 12 + Math.ceil(nameSize / 4) * 4;
        if (type === 1 && descSize >= 14 && found.signal === "an unknown signal") {
          // NT_PRSTATUS: the current signal follows the three ints of the signal information.
          const number = notes.readInt16LE(descAt + 12);
          found.signal = signalNames.get(number) ?? `signal ${number}`;
        }
        // NT_PRPSINFO: the command line is its last 80 bytes (after the 16 of the program's short name).
        if (type === 3 && descSize >= 136) {
          const args = notes.subarray(descAt + 56, descAt + 136);
          const end = args.indexOf(0) < 0 ? args.length : args.indexOf(0);
          found.commandLine = args.subarray(0, end).toString("utf8").trim();
          return found;
        }
        at = descAt + Math.ceil(descSize / 4) * 4;
      }
    }
    return found;
  } catch {
    return null;
  } finally {
    if (fd !== undefined) closeSync(fd);
  }
}

/** Core files written into `folder` since `sinceMs`, oldest first. */
function coreFilesSince(folder: string, sinceMs: number): string[] {
  let names: string[];
  try {
    names = readdirSync(folder);
  } catch {
    return [];
  }
  return names
    .map((name) => join(folder, name))
    .map((path) => {
      try {
        const info = statSync(path);
        return info.isFile() && info.mtimeMs >= sinceMs ? { path, mtimeMs: info.mtimeMs } : null;
      } catch {
        return null;
      }
    })
    .filter((f): f is { path: string; mtimeMs: number } => f !== null && coreNotes(f.path) !== null)
    .sort((a, b) => a.mtimeMs - b.mtimeMs)
    .map((f) => f.path);
}

function gdb(args: string[]): string {
  // No symbol server: the tests run without a network, and a look-up would only wait.
  const run = spawnSync("gdb", ["-nx", "-batch", "-iex", "set debuginfod enabled off", ...args], {
    encoding: "utf8",
    timeout: 90_000,
    maxBuffer: 64 * 1024 * 1024,
  });
  if (run.error !== undefined) return `gdb did not run: ${run.error.message}`;
  return `${run.stdout}${run.stderr}`;
}

/** The crashed thread's backtrace, then every thread's, of the program that left `core`. */
function coreBacktrace(core: string): string {
  // The command line's first word is the program file: the web process is started by its full path, the
  // program by PROGRAM.
  const commandLine = coreNotes(core)?.commandLine ?? "";
  // The notes come first in a core file: without them it was cut short (a kill while it was written).
  if (commandLine === "") return `core file ${core}: cut short before its notes, no backtrace`;
  const program = commandLine.split(" ")[0] ?? "";
  const binary = isAbsolute(program) && existsSync(program) ? program : undefined;
  const trace = gdb([
    "-ex",
    "echo the crashed thread:\\n",
    "-ex",
    "bt",
    "-ex",
    "echo every thread:\\n",
    "-ex",
    "thread apply all bt",
    ...(binary !== undefined ? [binary, core] : ["-c", core]),
  ]);
  // One "[New LWP n]" per thread, and a warning per thread whose saved vector registers a kernel cut short.
  const noise = /^\[New LWP \d+\]$|^warning: Section `\.reg-xstate\/\d+' in core file too small\.$/;
  const lines = trace.split("\n").filter((line) => !noise.test(line));
  return `core file ${core} of ${commandLine}:\n${lines.join("\n").trim()}`;
}

function dumpingCore(pid: number): boolean {
  try {
    return /^CoreDumping:\s*1$/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

export async function waitForExit(pids: number[]): Promise<void> {
  // A web process that has not exited 10 s after the program closed its connection stops itself with a trap
  // (WebKit's own watchdog, "WebProcess didn't exit as expected"); the wait outlasts that, and a kill while the
  // kernel writes a core file would cut the file short and its backtrace with it (the writing is bounded by the
  // process's memory, so it is waited for).
  const deadline = Date.now() + 20_000;
  const waitMore = () => pids.some(alive) && (Date.now() < deadline || pids.some(dumpingCore));
  while (waitMore()) await new Promise((r) => setTimeout(r, 100));
  for (const pid of pids.filter(alive)) process.kill(pid, "SIGKILL");
}

/** The environment of a program whose data, settings and temporary files are kept under `home`. */
export function programEnv(home: string): NodeJS.ProcessEnv {
  return {
    ...process.env,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
    TMPDIR: join(home, "tmp"),
    MESA_SHADER_CACHE_DISABLE: "true",
    // The file chooser remembers its settings; keep them in memory, away from the user's own.
    GSETTINGS_BACKEND: "memory",
  };
}

/** Starts the program; `home` reuses the folders of an earlier start (kept when the app closes). */
/** Starts the program; `env` adds to or overrides its environment (e.g. engine settings for one test). */
export async function startApp(reuseHome?: string, env: Record<string, string> = {}): Promise<DesktopApp> {
  if (!existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: run make build first`);
  const home = reuseHome ?? mkdtempSync(join(tmpdir(), "mirolune-desktop-"));
  mkdirSync(join(home, "tmp"), { recursive: true });
  installFakeOpener(home);
  const [inspectorPort, driverPort] = await freePorts(2);
  const began = Date.now();
  // The program starts in the test's own folder: the file chooser opens in the working folder, and a
  // checkout's folder there made the typed path of the open-dialog tests complete to something else.
  // It serves WebKit's remote inspector on loopback, where the driver attaches to it. A crash of the program
  // or of a web process (which inherits the limit) leaves a core file, whose backtrace the report shows.
  const allowCores = 'ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"; exec "$0" "$@"';
  const program = spawn("/bin/sh", ["-c", allowCores, PROGRAM, "--automation"], {
    cwd: home,
    env: { ...programEnv(home), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  program.stderr?.setEncoding("utf8");
  program.stderr?.on("data", (chunk: string) => {
    stderr += chunk;
    process.stderr.write(chunk);
  });
  let ended: string | null = null;
  let endedAt = Number.POSITIVE_INFINITY;
  let closing = false;
  const exited = new Promise<void>((done) =>
    program.once("exit", (code, signal) => {
      endedAt = Date.now();
      const after = `${((Date.now() - began) / 1000).toFixed(1)} s after its start`;
      ended = `${signal !== null ? `ended by signal ${signal}` : `exited with status ${code}`}, ${after}${closing ? ", when the test closed it" : ", before the test closed it"}`;
      done();
    }),
  );
  const webProcessesAtStart: number[] = [];

  // Each core file's backtrace is printed once: later reports of the same run only point back at it.
  const printedCores = new Set<string>();
  // A core file written after the program ended is of a process that crashed while it shut down: its backtrace
  // is printed all the same, as nothing else tells of such a crash.
  const crashes = (folder: string): { text: string; isNew: boolean }[] =>
    coreFilesSince(folder, began - 1000).map((core) => {
      const { mtimeMs } = statSync(core);
      const key = `${core}:${mtimeMs}`;
      if (printedCores.has(key))
        return { text: `core file ${core}: its backtrace was printed above`, isNew: false };
      printedCores.add(key);
      const when = mtimeMs > endedAt ? "written while it shut down, after the program had ended\n" : "";
      return { text: `${when}${coreBacktrace(core)}`, isNew: true };
    });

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
    const where = coreFolder(home);
    const cores = "folder" in where ? crashes(where.folder) : [];
    lines.push(
      "none" in where
        ? `no backtrace of a crash: ${where.none}`
        : cores.length > 0
          ? cores.map((c) => c.text).join("\n")
          : `no core file in ${where.folder} since the program started`,
    );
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
      // A web process that crashed and was replaced fails no test by itself: say so, with its backtrace.
      const where = coreFolder(home);
      const unseen = "folder" in where ? crashes(where.folder).filter((c) => c.isNew) : [];
      if (unseen.length > 0)
        console.error(
          `a process of ${PROGRAM} crashed during this test file:\n${unseen.map((c) => c.text).join("\n")}`,
        );
      if (!keepHome) {
        // The core files outlive the test's folder, for a closer look than the backtrace gives.
        if ("folder" in where && where.folder.startsWith(home))
          for (const core of coreFilesSince(where.folder, began - 1000)) {
            const kept = `${home}-${basename(core)}`;
            renameSync(core, kept);
            console.error(`core file ${core} kept as ${kept}`);
          }
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      }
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

/**
 * Starts a program of its own for a returning user, with the timeline in view and its toasts and media element
 * events recorded from then on.
 */
export async function startWithTimeline(): Promise<DesktopApp> {
  const app = await startApp();
  await asReturningUser(app.browser, { ready: "[data-timeline]" });
  await recordToasts(app.browser);
  await recordMediaEvents(app.browser);
  return app;
}

/** Starts the program for a returning user whose export folder is set: "videos" in the program's home. */
export async function startWithExportFolder(ready: string): Promise<{ app: DesktopApp; outDir: string }> {
  const app = await startApp();
  const outDir = join(app.home, "videos");
  mkdirSync(outDir, { recursive: true });
  // The storage reaches the engine's store a moment after the write.
  await asReturningUser(app.browser, {
    storage: { "mirolune-had-session": "0", "mirolune-export-output-dir": outDir },
    ready,
    settleMs: 1500,
  });
  return { app, outDir };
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

/**
 * Keeps the name of every shell command the page sends from now on that is one of the media commands
 * ("plugin:media|...") or named in `others`; `commandsSent` reads them back, oldest first.
 */
export async function recordMediaCommands(browser: Browser, others: string[] = []): Promise<void> {
  await browser.execute((extra: string[]) => {
    const w = window as unknown as { __commandsSent: string[] };
    w.__commandsSent = [];
    const send = window.fetch.bind(window);
    window.fetch = (input, init) => {
      const url = input instanceof Request ? input.url : String(input);
      const name = decodeURIComponent(url.slice(url.lastIndexOf("/") + 1));
      if (name.startsWith("plugin:media|") || extra.includes(name)) w.__commandsSent.push(name);
      return send(input, init);
    };
  }, others);
}

export const commandsSent = (browser: Browser): Promise<string[]> =>
  browser.execute(() => (window as unknown as { __commandsSent: string[] }).__commandsSent);

/**
 * From now on, the engine's own decoding of sound never answers, as it was seen to stall (no end, no error):
 * every `decodeAudioData` call is counted and left pending. `engineSoundDecodes` reads the count.
 */
export async function holdEngineSoundDecoding(browser: Browser): Promise<void> {
  await browser.execute(() => {
    const w = window as unknown as { __engineSoundDecodes: number };
    w.__engineSoundDecodes = 0;
    const held = () => {
      w.__engineSoundDecodes++;
      return new Promise<AudioBuffer>(() => {});
    };
    for (const context of [BaseAudioContext, AudioContext, OfflineAudioContext])
      Object.defineProperty(context.prototype, "decodeAudioData", { value: held, configurable: true });
  });
}

export const engineSoundDecodes = (browser: Browser): Promise<number> =>
  browser.execute(() => (window as unknown as { __engineSoundDecodes: number }).__engineSoundDecodes);

/** The mean volume of a file's sound in dB, as ffmpeg measures it; null when it has no sound. */
export function meanVolume(file: string): number | null {
  const out = spawnSync(
    "ffmpeg",
    ["-hide_banner", "-nostdin", "-i", file, "-map", "0:a:0?", "-af", "volumedetect", "-f", "null", "-"],
    {
      encoding: "utf8",
    },
  );
  const found = /mean_volume: (-?[\d.]+|-inf) dB/.exec(out.stderr);
  return found ? Number.parseFloat(found[1].replace("-inf", "-Infinity")) : null;
}

export const toastsSeen = (browser: Browser): Promise<string[]> =>
  browser.execute(() => [...((window as unknown as { __toastsSeen?: string[] }).__toastsSeen ?? [])]);

/**
 * Keeps the page's console lines that start with one of `prefixes` (the export's diagnostics) from now on, to
 * tell which road ran; the answer reads them back, oldest first.
 */
export async function watchExportLog(
  app: DesktopApp,
  prefixes = ["[export]"],
): Promise<() => Promise<string[]>> {
  await inPage(
    app.browser,
    `async (prefixes) => {
      window.__exportLog = [];
      for (const level of ["log", "warn", "error"]) {
        const original = console[level];
        console[level] = (...args) => {
          const text = args.map(String).join(" ");
          if (prefixes.some((prefix) => text.startsWith(prefix))) window.__exportLog.push(text);
          original(...args);
        };
      }
    }`,
    prefixes,
  );
  return async () =>
    (await inPage<{ value: string[] }>(app.browser, "async () => window.__exportLog")).value ?? [];
}

/**
 * Keeps, from now on, the last media element events of the page (with the element's time) and the longest gaps
 * between animation frames, for `withMediaStates` to show when a playback wait fails.
 */
export async function recordMediaEvents(browser: Browser): Promise<void> {
  await browser.execute(() => {
    const w = window as unknown as { __mediaEvents: string[]; __frameGaps: string[] };
    w.__mediaEvents = [];
    w.__frameGaps = [];
    const types =
      "loadstart loadedmetadata canplay play playing pause waiting seeking seeked ended emptied stalled error abort";
    for (const type of types.split(" "))
      document.addEventListener(
        type,
        (event) => {
          const m = event.target as HTMLMediaElement;
          if (!(m instanceof HTMLMediaElement)) return;
          const at = Math.round(performance.now());
          w.__mediaEvents.push(
            `${at} ${m.dataset.testid ?? m.tagName.toLowerCase()} ${type} @${m.currentTime.toFixed(2)}`,
          );
          if (w.__mediaEvents.length > 40) w.__mediaEvents.shift();
        },
        true,
      );
    let last = performance.now();
    const frame = (now: number) => {
      const gap = Math.round(now - last);
      last = now;
      if (gap > 100) {
        w.__frameGaps.push(`${Math.round(now)}: ${gap} ms`);
        if (w.__frameGaps.length > 20) w.__frameGaps.shift();
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

/** The page's media elements as a failure message shows them: where each stands and what it last reported. */
export const mediaElementStates = (browser: Browser): Promise<string> =>
  browser.execute(() =>
    JSON.stringify({
      now: Math.round(performance.now()),
      events: (window as unknown as { __mediaEvents?: string[] }).__mediaEvents ?? [],
      // the last gaps over 100 ms between animation frames, by the time of the frame that ended each
      frameGaps: (window as unknown as { __frameGaps?: string[] }).__frameGaps ?? [],
      playButton:
        [...document.querySelectorAll("button[title]")]
          .map((button) => button.getAttribute("title"))
          .find((title) => title === "Play" || title === "Pause") ?? null,
      elements: [...document.querySelectorAll("audio, video")].map((el) => {
        const m = el as HTMLMediaElement;
        return {
          tag: m.tagName.toLowerCase(),
          testid: m.dataset.testid ?? null,
          currentTime: m.currentTime,
          duration: m.duration,
          paused: m.paused,
          readyState: m.readyState,
          networkState: m.networkState,
          error: m.error ? `${m.error.code} ${m.error.message}` : null,
        };
      }),
    }),
  );

/** Adds the page's media element states to a wait's failure, so a stalled playback says where it stood. */
export async function withMediaStates<T>(browser: Browser, wait: Promise<T>): Promise<T> {
  try {
    return await wait;
  } catch (error) {
    throw new Error(
      `${error instanceof Error ? error.message : String(error)}; media: ${await mediaElementStates(browser)}`,
    );
  }
}

/**
 * Opens the export dialog, starts an export once the project may be exported, and waits until it ended: the
 * dialog links the written `output`, or shows its error line. Answers whether it shows an error.
 */
export async function exportFromDialog(browser: Browser, output: string, timeout: number): Promise<boolean> {
  await browser.$('[data-export="header-button"]').click();
  const start = browser.$('[data-export="start"]');
  await browser.waitUntil(() => start.isEnabled(), {
    timeout: 30_000,
    timeoutMsg: "export never became possible",
  });
  await start.click();
  await browser.waitUntil(
    async () =>
      (await browser.$('[data-export="error"]').isExisting()) ||
      (await browser.$('[data-export="open-result"]').getAttribute("title")) === output,
    { timeout, interval: 250, timeoutMsg: `the export of ${output} did not end` },
  );
  return browser.$('[data-export="error"]').isExisting();
}

/** Presses and releases a mouse button at a point of the window's viewport (0 the main button, 2 the menu). */
export async function clickAt(browser: Browser, at: { x: number; y: number }, button = 0): Promise<void> {
  await browser.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [
        { type: "pointerMove", origin: "viewport", x: at.x, y: at.y, duration: 0 },
        { type: "pointerDown", button },
        { type: "pointerUp", button },
      ],
    },
  ]);
  await browser.releaseActions();
}

/**
 * Taps Space as a user syncing a word does (held 150 ms), then waits until the page's `clock` has moved on from
 * where it stood after the tap: on a starved machine drawn frames (where the clock takes the song's time) can be
 * further apart than two quick taps.
 */
export async function tapSpace(browser: Browser, clock: () => Promise<number>, what: string): Promise<void> {
  await browser.performActions([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: " " },
        { type: "pause", duration: 150 },
        { type: "keyUp", value: " " },
      ],
    },
  ]);
  const after = await clock();
  await withMediaStates(
    browser,
    browser.waitUntil(async () => (await clock()) > after, {
      timeout: 10_000,
      timeoutMsg: `the page's clock stood still after ${what}`,
    }),
  );
}
