import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

const root = fileURLToPath(new URL("..", import.meta.url));

// Unit tests of the page: pure modules and components under jsdom.
export default defineConfig({
  root,
  plugins: [react()],
  test: {
    include: ["tests/page/**/*.test.{ts,tsx}"],
    environment: "jsdom",
    setupFiles: ["tests/page/setup.ts"],
    restoreMocks: true,
    // A few tests run the real encoder or read tens of MiB; a shared, busy machine needs more than 5 s for them.
    testTimeout: 20_000,
  },
});
