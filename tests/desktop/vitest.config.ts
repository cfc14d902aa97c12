import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const root = fileURLToPath(new URL("../..", import.meta.url));

// Desktop end-to-end tests: the real program under Xvfb, driven by WebKitWebDriver.
export default defineConfig({
  root,
  test: {
    include: ["tests/desktop/**/*.test.ts"],
    setupFiles: ["tests/desktop/failure-report.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 90_000,
    fileParallelism: false,
  },
});
