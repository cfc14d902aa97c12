// The native GTK file dialogs, driven with xdotool's keys (Xvfb has no other input source).
import { execFileSync } from "node:child_process";

export const hasXdotool = (() => {
  try {
    execFileSync("xdotool", ["version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
})();

const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function isShowing(title: string): boolean {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${title}$`) !== "";
  } catch {
    return false;
  }
}

async function waitFor(what: () => boolean, ms: number): Promise<boolean> {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    if (what()) return true;
    await sleep(100);
  }
  return what();
}

/** Waits for a visible window named `title`, gives it the keyboard and presses `keys`. */
async function keysTo(title: string, ...keys: string[]): Promise<void> {
  if (!(await waitFor(() => isShowing(title), 10_000))) throw new Error(`no window named ${title}`);
  // The window maps before its widgets take keys.
  await sleep(700);
  xdotool("search", "--onlyvisible", "--name", `^${title}$`, "windowfocus", "--sync");
  xdotool("key", "--clearmodifiers", ...keys);
}

/**
 * Presses `key` in the window named `title` until the window closes: a key pressed before a freshly mapped
 * window's widgets take keys is lost, and on a busy machine no fixed wait is long enough for that.
 */
export async function answerDialog(title: string, key: string): Promise<void> {
  await keysTo(title, key);
  for (let attempt = 0; attempt < 4; attempt++) {
    if (await waitFor(() => !isShowing(title), 3_000)) return;
    try {
      xdotool("search", "--onlyvisible", "--name", `^${title}$`, "windowfocus", "--sync");
      xdotool("key", "--clearmodifiers", key);
    } catch {
      // the window closed between the look and the key
    }
  }
  throw new Error(`the window ${title} did not close on ${key}`);
}

/**
 * Types `path` into the dialog named `title` and accepts it. An open dialog takes the path in its location
 * field (Ctrl+L), a save dialog in its name field. The field's completion popup may swallow a Return pressed
 * right after the typing, so Return is pressed again while the dialog still shows.
 */
export async function chooseInFileDialog(title: string, path: string, kind: "open" | "save"): Promise<void> {
  await keysTo(title, kind === "open" ? "ctrl+l" : "ctrl+a");
  xdotool("type", "--delay", "20", path);
  for (let attempt = 0; attempt < 4; attempt++) {
    xdotool("key", "Return");
    if (await waitFor(() => !isShowing(title), 2_000)) return;
    xdotool("search", "--onlyvisible", "--name", `^${title}$`, "windowfocus", "--sync");
  }
  throw new Error(`the dialog ${title} did not take ${path}`);
}
