// Files dragged from another program onto the window, as from a file manager: a small GTK window (drag-source.py)
// offers their "file://" addresses and xdotool drags them across, as a user's pointer would.
import { execFileSync, spawn } from "node:child_process";
import { fileURLToPath } from "node:url";

const DRAG_SOURCE = fileURLToPath(new URL("./drag-source.py", import.meta.url));
const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

// The source's window: 200 x 200 at the bottom right of the desktop tests' 1600 x 1000 screen.
const SOURCE_AT = { x: 1390, y: 790 };

/** What the drag needs of the window's page: a script's value, and a wait for a condition. */
export interface DropTarget {
  execute(script: (selector: string) => unknown, selector: string): Promise<unknown>;
  waitUntil(
    condition: () => Promise<boolean>,
    options: { timeout: number; timeoutMsg: string },
  ): Promise<unknown>;
}

/**
 * Drags `files` from another program onto the middle of the element `target` of the window of the program
 * `pid`, holds the button until the page marks that element as dragged over (its "data-dragging"), and releases
 * it there; settles once the drag has ended.
 */
export async function dropFiles(
  browser: DropTarget,
  pid: number,
  files: string[],
  target: string,
): Promise<void> {
  const source = spawn(DRAG_SOURCE, files, {
    env: { ...process.env, DRAG_SOURCE_AT: `${SOURCE_AT.x},${SOURCE_AT.y}` },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let said = "";
  source.stdout.on("data", (d) => {
    said += d;
  });
  try {
    await browser.waitUntil(async () => said.includes("ready"), {
      timeout: 20_000,
      timeoutMsg: "the drag source never showed",
    });
    const middle = (await browser.execute((selector: string) => {
      const r = document.querySelector(selector)?.getBoundingClientRect();
      return r ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;
    }, target)) as { x: number; y: number } | null;
    if (middle === null) throw new Error(`nothing to drop on: no ${target}`);
    const programWindow = xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n")[0];
    const at = xdotool("getwindowgeometry", programWindow).match(/Position: (\d+),(\d+)/);
    if (!at) throw new Error("the window's position is unknown");
    const to = { x: Number(at[1]) + middle.x, y: Number(at[2]) + middle.y };
    const from = { x: SOURCE_AT.x + 100, y: SOURCE_AT.y + 100 };
    xdotool("mousemove", "--sync", String(from.x), String(from.y));
    xdotool("mousedown", "1");
    for (let i = 1; i <= 20; i++)
      xdotool(
        "mousemove",
        String(Math.round(from.x + ((to.x - from.x) * i) / 20)),
        String(Math.round(from.y + ((to.y - from.y) * i) / 20)),
      );
    // The drag's protocol answers each move: the pointer keeps moving by a pixel until the page has seen the drag.
    let wiggle = 0;
    await browser.waitUntil(
      async () => {
        xdotool("mousemove", String(to.x + (wiggle++ % 2)), String(to.y));
        return (await browser.execute(
          (selector: string) => document.querySelector(selector) !== null,
          `${target}[data-dragging]`,
        )) as boolean;
      },
      { timeout: 20_000, timeoutMsg: `the drag never reached ${target}` },
    );
    xdotool("mouseup", "1");
    await browser.waitUntil(async () => said.includes("dropped"), {
      timeout: 20_000,
      timeoutMsg: "the drag never ended",
    });
  } finally {
    source.kill();
  }
}
