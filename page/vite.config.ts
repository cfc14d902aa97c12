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
    rollupOptions: { input: { app: `${pageDir}app.html` } },
  },
});
