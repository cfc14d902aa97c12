import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

const pageDir = fileURLToPath(new URL(".", import.meta.url));

// The page: "app.html" and its assets, built into page/dist for the desktop executable and the website.
export default defineConfig({
  root: pageDir,
  publicDir: "public",
  base: "/",
  plugins: [react(), tailwindcss()],
  server: { host: "127.0.0.1", port: 5174, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rolldownOptions: {
      input: { app: `${pageDir}app.html` },
      // The main script imports three small shared chunks at once, each preloaded by "app.html": the
      // module runtime (the bundler emits it on its own) and the two below, the user-interface library
      // and the store library.
      output: {
        codeSplitting: {
          groups: [
            { name: "react", test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/, priority: 20 },
            {
              name: "zustand",
              test: /node_modules[\\/](zustand|use-sync-external-store)[\\/]/,
              priority: 10,
            },
          ],
        },
      },
    },
  },
});
