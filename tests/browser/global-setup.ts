// Serves the repository through Vite on loopback for the browser tests: the app at /page/app.html,
// test pages at /tests/browser/pages/*.html (they import page modules by path). The page's web build, made
// afresh from the working tree into a temporary folder of this run, is served as a new user would get it,
// at webBuildUrl.

import { mkdtempSync, rmSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { build, createServer, type PreviewServer, preview, type ViteDevServer } from "vite";
import type { TestProject } from "vitest/node";

let server: ViteDevServer | undefined;
let webBuild: PreviewServer | undefined;
let webBuildDir: string | undefined;

export async function setup(project: TestProject) {
  const root = fileURLToPath(new URL("../..", import.meta.url));
  server = await createServer({
    configFile: false,
    root,
    publicDir: "page/public",
    plugins: [react(), tailwindcss()],
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false, watch: null },
    logLevel: "error",
    // Pre-bundle the shared libraries before the first page asks for them, so a first load cannot race the
    // optimiser and end up with two copies of React.
    optimizeDeps: {
      entries: ["page/app.html"],
      include: [
        "react",
        "react-dom/client",
        "react/jsx-dev-runtime",
        "react-router",
        "zustand",
        "zustand/middleware",
        "@floating-ui/react",
        "lucide-react",
      ],
    },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("vite server has no port");
  project.provide("baseUrl", `http://127.0.0.1:${address.port}`);

  const pageConfig = join(root, "page/vite.config.ts");
  webBuildDir = mkdtempSync(join(tmpdir(), "mirolune-web-build-"));
  await build({
    configFile: pageConfig,
    logLevel: "error",
    build: { outDir: webBuildDir, emptyOutDir: true },
  });
  webBuild = await preview({
    configFile: pageConfig,
    build: { outDir: webBuildDir },
    preview: { host: "127.0.0.1", port: 0, strictPort: false },
    logLevel: "error",
  });
  const buildAddress = webBuild.httpServer.address() as AddressInfo | null;
  if (!buildAddress) throw new Error("web build server has no port");
  project.provide("webBuildUrl", `http://127.0.0.1:${buildAddress.port}`);
}

export async function teardown() {
  await server?.close();
  await webBuild?.close();
  if (webBuildDir) rmSync(webBuildDir, { recursive: true, force: true });
}

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
    webBuildUrl: string;
  }
}
