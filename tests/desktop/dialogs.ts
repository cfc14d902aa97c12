// The native GTK file dialogs and questions, driven with xdotool's keys (Xvfb has no other input source).
//
// A key goes once into the window it is meant for, once that window shows and has the keyboard, and the helper
// then waits for the window to close. A window that is slow to close is not sent its key again: the first key
// may still be on its way (the chooser checks the chosen file on a worker thread before it answers), and a
// second one would land in whatever the first one opened, such as a question, which GTK hands every key meant
// for the windows it blocks. For the same reason the X server must not repeat keys: the desktop stage starts
// Xvfb with auto-repeat off ("-r"; see the Makefile), since a release that comes late on a busy machine made the
// server repeat a key (a doubled letter in a typed path).
import { execFileSync } from "node:child_process";

export const hasXdotool = (() => {
  try {
    execFileSync("xdotool", ["version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();

/** Fails the test at once, with what needs xdotool, when it is not installed (the set-up installs it). */
export function requireXdotool(what: string): void {
  if (!hasXdotool) throw new Error(`${what} drives the X server with xdotool, which is not installed`);
}

const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Long enough for a dialog on a machine busy with other work; the helpers wait on conditions, not this time.
const WINDOW_WAIT_MS = 30_000;

function visibleWindow(title: string): string | null {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n")[0] || null;
  } catch {
    return null;
  }
}

function isViewable(id: string): boolean {
  try {
    const info = execFileSync("xwininfo", ["-id", id], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    });
    return /Map State: IsViewable/.test(info);
  } catch {
    return false; // destroyed
  }
}

/** The X server's windows, for a failure's message: what showed instead of the awaited window. */
function windowList(): string {
  try {
    return execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  } catch (error) {
    return `no window list: ${String(error)}`;
  }
}

async function waitFor<T>(what: () => T | null | false, ms: number): Promise<T | null> {
  const until = Date.now() + ms;
  for (;;) {
    const found = what();
    if (found !== null && found !== false) return found;
    if (Date.now() >= until) return null;
    await sleep(100);
  }
}

/**
 * Parks the pointer over the bare root window. A key that reaches the X server after its window closed goes
 * where the pointer is, and there it reaches no program (over the main window it would reach the page).
 */
function parkPointer(): void {
  const size = xdotool("getdisplaygeometry").split(" ").map(Number);
  xdotool("mousemove", String(size[0] - 1), String(size[1] - 1));
}

/** Waits for a visible window named `title`, gives it the keyboard and presses `keys`; answers its id. */
async function keysTo(title: string, ...keys: string[]): Promise<string> {
  const id = await waitFor(() => visibleWindow(title), WINDOW_WAIT_MS);
  if (id === null) throw new Error(`no window named ${title}; the windows:\n${windowList()}`);
  parkPointer();
  xdotool("windowfocus", "--sync", id);
  xdotool("key", "--clearmodifiers", ...keys);
  return id;
}

async function waitClosed(id: string, title: string, what: string): Promise<void> {
  if ((await waitFor(() => !isViewable(id), WINDOW_WAIT_MS)) === null)
    throw new Error(`the window ${title} did not close on ${what}; the windows:\n${windowList()}`);
}

/** Presses `key` in the window named `title` and waits until that window closed. */
export async function answerDialog(title: string, key: string): Promise<void> {
  const id = await keysTo(title, key);
  await waitClosed(id, title, key);
}

/**
 * Types `path` into the dialog named `title` and accepts it. An open dialog takes the path in its location
 * field (Ctrl+L), a save dialog in its name field. While the typing goes on, the field's completion list may
 * pop up and take a Return for itself (it closes, the dialog stays): Return is pressed again while the same
 * dialog still shows. A late Return then reaches this dialog or nobody, as long as the chooser opens no
 * question: `path` must name no existing file, whose replacement the shell would ask about.
 */
export async function chooseInFileDialog(title: string, path: string, kind: "open" | "save"): Promise<void> {
  const id = await keysTo(title, kind === "open" ? "ctrl+l" : "ctrl+a");
  xdotool("type", "--delay", "20", path);
  for (let attempt = 0; attempt < 4; attempt++) {
    xdotool("key", "Return");
    if ((await waitFor(() => !isViewable(id), 3_000)) !== null) return;
    try {
      xdotool("windowfocus", "--sync", id);
    } catch {
      // it closed after the look: the next Return reaches nobody
    }
  }
  await waitClosed(id, title, `the typed path ${path}`);
}
