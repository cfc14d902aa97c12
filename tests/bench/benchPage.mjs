// What every browser benchmark starts with: the repository served through Vite on loopback and a page of
// headless Chromium (Debian's, or MIROLUNE_CHROMIUM).
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { createServer } from "vite";

export const repoRoot = fileURLToPath(new URL("../..", import.meta.url));

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const CLOCK_TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));

/**
 * User and system CPU seconds of every live process under `root` (this one by default: the browser, program and
 * driver it started), with what their ended children used: a child's time moves into its parent's when the
 * parent waits for it, so the sum does not drop when a helper process ends.
 */
export function cpuSecondsUnder(root = process.pid) {
  const parent = new Map();
  const ticks = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      // The command name may hold spaces: the fields start after its closing parenthesis.
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parent.set(Number(name), Number(f[1]));
      ticks.set(Number(name), Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]));
    } catch {
      // gone meanwhile
    }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = parent.get(pid); p !== undefined && p > 1; p = parent.get(p)) {
      if (p === root) {
        sum += t;
        break;
      }
    }
  }
  return sum / CLOCK_TICKS;
}

/**
 * Serves the repository (through React and Tailwind when `react` is set), opens a Chromium page and runs
 * `bench({ page, origin })`. Browser and server are closed afterwards, also when the bench fails.
 */
export async function withBenchPage({ react: withReact = false, optimizeDeps, viewport, args = [] }, bench) {
  let server;
  let browser;
  try {
    server = await createServer({
      configFile: false,
      root: repoRoot,
      publicDir: "page/public",
      plugins: withReact ? [react(), tailwindcss()] : [],
      server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, watch: null },
      logLevel: "error",
      optimizeDeps,
    });
    await server.listen();
    const address = server.httpServer?.address();
    if (!address || typeof address === "string") throw new Error("vite server has no port");
    browser = await chromium.launch({
      executablePath: process.env.MIROLUNE_CHROMIUM ?? "/usr/bin/chromium",
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run", ...args],
    });
    const page = await browser.newPage(viewport ? { viewport } : {});
    return await bench({ page, origin: `http://127.0.0.1:${address.port}` });
  } finally {
    await browser?.close();
    await server?.close();
  }
}
