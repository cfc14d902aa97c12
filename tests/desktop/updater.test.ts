// The program updates itself in the real window: a copy of the program runs against a feed on loopback whose
// package is signed by minisign; "Check for updates" shows the banner, the install replaces the copy's file,
// and the restart starts the new file.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Browser, DesktopApp } from "./app";

const work = mkdtempSync(join(tmpdir(), "mirolune-update-"));
const copy = join(work, "mirolune");
const feed: { manifest: string | null; package: Buffer } = { manifest: null, package: Buffer.alloc(0) };
let server: Server;
let app: DesktopApp;
let feedBase = "";

function manifestFor(version: string): string {
  return JSON.stringify({
    version,
    notes: "Faster export",
    pub_date: "2026-12-01T10:00:00Z",
    platforms: {
      [platformKey()]: {
        url: `${feedBase}/pkg`,
        signature: readFileSync(join(work, "package.minisig")).toString("base64"),
      },
    },
  });
}

function platformKey(): string {
  return process.arch === "arm64" ? "linux-aarch64" : "linux-x86_64";
}

beforeAll(async () => {
  copyFileSync(resolve(process.env.MIROLUNE_BINARY ?? "build/mirolune"), copy);
  chmodSync(copy, 0o755);
  execFileSync("minisign", ["-G", "-W", "-q", "-p", join(work, "key.pub"), "-s", join(work, "key.sec")]);
  // The "new version": a script that notes how it was started, padded to a few megabytes of progress.
  const script = `#!/bin/sh\necho "started $*" > '${join(work, "restarted.txt")}'\nexit 0\n`;
  feed.package = Buffer.concat([Buffer.from(script), Buffer.alloc(3_000_000, 7)]);
  writeFileSync(join(work, "package"), feed.package);
  execFileSync("minisign", ["-S", "-q", "-s", join(work, "key.sec"), "-m", join(work, "package")]);

  server = createServer((req, res) => {
    if (req.url === "/latest.json" && feed.manifest !== null) {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(feed.manifest);
    } else if (req.url === "/pkg") {
      res.writeHead(200, { "Content-Length": String(feed.package.length) });
      res.end(feed.package);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  feedBase = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  // Nothing published yet: the check at start finds nothing and says nothing.
  feed.manifest = null;

  process.env.MIROLUNE_BINARY = copy;
  process.env.MIROLUNE_UPDATER_ENDPOINT = `${feedBase}/latest.json`;
  process.env.MIROLUNE_UPDATER_PUBKEY = readFileSync(join(work, "key.pub")).toString("base64");
  const { asReturningUser, startApp } = await import("./app");
  app = await startApp();
  await asReturningUser(app.browser);
});

afterAll(async () => {
  await app?.close();
  await new Promise((done) => server?.close(done));
  rmSync(work, { recursive: true, force: true });
});

async function checkForUpdates(browser: Browser): Promise<void> {
  await (await browser.$('[data-header-menu="button"]')).click();
  await (await browser.$("button=Check for updates")).click();
}

const bannerText = (browser: Browser) =>
  browser.execute(() => document.querySelector("[data-update-phase]")?.textContent ?? null);

test("Check for updates finds the signed package, installs it over the program and restarts into the new file", async () => {
  const { browser } = app;
  const before = readFileSync(copy);

  // The running version published: nothing to offer.
  feed.manifest = manifestFor("1.4.0");
  await checkForUpdates(browser);
  await browser.waitUntil(
    async () =>
      browser.execute(() =>
        document.querySelector("[data-toast-type]")?.textContent?.includes("latest version"),
      ),
    { timeout: 10_000, timeoutMsg: "no up-to-date toast" },
  );
  expect(await bannerText(browser)).toBeNull();

  feed.manifest = manifestFor("1.5.0");
  await checkForUpdates(browser);
  await browser.waitUntil(async () => (await bannerText(browser)) !== null, { timeout: 10_000 });
  expect(await bannerText(browser)).toContain("Update available v1.5.0");
  expect(await bannerText(browser)).toContain("A new version is ready to install.");
  expect(readFileSync(copy).equals(before)).toBe(true);

  await (await browser.$("button=Update now")).click();
  await browser.waitUntil(
    async () =>
      browser.execute(() => document.querySelector("[data-update-phase]")?.getAttribute("data-update-phase")),
    { timeout: 10_000 },
  );
  await browser.waitUntil(
    async () =>
      (await browser.execute(() =>
        document.querySelector("[data-update-phase]")?.getAttribute("data-update-phase"),
      )) === "ready",
    { timeout: 30_000, timeoutMsg: "the install did not finish" },
  );
  expect(await bannerText(browser)).toContain("Update installed");
  expect(await (await browser.$("button=Restart to apply")).isDisplayed()).toBe(true);
  expect(readFileSync(copy).equals(feed.package)).toBe(true);

  // The restart ends this window and starts what is now the program's file, without the test-only --automation.
  await (await browser.$("button=Restart to apply")).click();
  await expect
    .poll(
      () =>
        existsSync(join(work, "restarted.txt")) ? readFileSync(join(work, "restarted.txt"), "utf8") : "",
      {
        timeout: 15_000,
        interval: 100,
      },
    )
    .toBe("started \n");
});
