// What every browser benchmark starts with: the repository served through Vite on loopback and a page of
// headless Chromium (Debian's, or MIROLUNE_CHROMIUM).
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
