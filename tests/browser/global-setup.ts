// Serves the repository through Vite on loopback for the browser tests: the app at /page/app.html,
// test pages at /tests/browser/pages/*.html (they import page modules by path).

import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { createServer, type ViteDevServer } from "vite";
import type { TestProject } from "vitest/node";

let server: ViteDevServer | undefined;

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
}

export async function teardown() {
  await server?.close();
}

declare module "vitest" {
  export interface ProvidedContext {
    baseUrl: string;
  }
}
