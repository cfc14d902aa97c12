import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const root = fileURLToPath(new URL("../..", import.meta.url));

// Browser tests: real Chromium driven by playwright-core against pages served on loopback.
export default defineConfig({
  root,
  test: {
    include: ["tests/browser/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/browser/global-setup.ts"],
    // Whole user flows in a real browser: on a two-core machine busy with other work one can take several
    // times its usual minute (the account flows hash passwords on the same cores as the browser).
    testTimeout: 150_000,
    hookTimeout: 150_000,
    fileParallelism: false,
  },
});
