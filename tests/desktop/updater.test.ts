// The program updates itself in the real window. The build makes a second program from the same code whose
// updater settings name a feed on loopback and a test key (build/test-feed/settings.json); a copy of it runs
// against that feed, whose package is signed by minisign with the test key: "Check for updates" shows the
// banner, the install replaces the copy's file, and the restart starts the new file. The shipped program takes
// its feed and key from its own build alone, whatever its environment says.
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
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { afterAll, afterEach, beforeAll, expect, test, vi } from "vitest";
import type { Browser, DesktopApp } from "./app";

const givenBinary = process.env.MIROLUNE_BINARY;
const SHIPPED = resolve(givenBinary ?? "build/mirolune");
const settings = JSON.parse(readFileSync(join(dirname(SHIPPED), "test-feed", "settings.json"), "utf8")) as {
  program: string;
  endpoint: string;
  secretKey: string;
  publicKey: string;
};
const work = mkdtempSync(join(tmpdir(), "mirolune-update-"));
const copy = join(work, "mirolune");
const feed: { manifest: string | null; package: Buffer } = { manifest: null, package: Buffer.alloc(0) };
const requested: string[] = [];
let server: Server;
let app: DesktopApp | undefined;
const feedBase = new URL(settings.endpoint).origin;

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

/** Starts `program` through the desktop harness, which reads the program to start when it loads. */
async function startProgram(program: string): Promise<DesktopApp> {
  process.env.MIROLUNE_BINARY = program;
  vi.resetModules();
  const { asReturningUser, startApp } = await import("./app");
  const started = await startApp();
  await asReturningUser(started.browser);
  return started;
}

beforeAll(async () => {
  copyFileSync(settings.program, copy);
  chmodSync(copy, 0o755);
  // The "new version": a script that notes how it was started, padded to a few megabytes of progress.
  const script = `#!/bin/sh\necho "started $*" > '${join(work, "restarted.txt")}'\nexit 0\n`;
  feed.package = Buffer.concat([Buffer.from(script), Buffer.alloc(3_000_000, 7)]);
  writeFileSync(join(work, "package"), feed.package);
  execFileSync("minisign", ["-S", "-q", "-s", settings.secretKey, "-m", join(work, "package")]);

  server = createServer((req, res) => {
    requested.push(req.url ?? "");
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
  await new Promise<void>((done, failed) => {
    server.once("error", failed);
    server.listen(Number(new URL(feedBase).port), "127.0.0.1", done);
  });
});

afterEach(async () => {
  await app?.close();
  app = undefined;
  delete process.env.MIROLUNE_UPDATER_ENDPOINT;
  delete process.env.MIROLUNE_UPDATER_PUBKEY;
});

afterAll(async () => {
  if (givenBinary === undefined) delete process.env.MIROLUNE_BINARY;
  else process.env.MIROLUNE_BINARY = givenBinary;
  await new Promise((done) => server?.close(done));
  rmSync(work, { recursive: true, force: true });
});

async function checkForUpdates(browser: Browser): Promise<void> {
  await (await browser.$('[data-header-menu="button"]')).click();
  await (await browser.$("button=Check for updates")).click();
}

const bannerText = (browser: Browser) =>
  browser.execute(() => document.querySelector("[data-update-phase]")?.textContent ?? null);

const toastText = (browser: Browser) =>
  browser.execute(() => document.querySelector("[data-toast-type]")?.textContent ?? null);

test("the shipped program asks only the feed it was built with: the environment cannot name another", async () => {
  // A newer version on the loopback feed, signed with the test key, named through the environment.
  feed.manifest = manifestFor("1.5.0");
  process.env.MIROLUNE_UPDATER_ENDPOINT = `${feedBase}/latest.json`;
  process.env.MIROLUNE_UPDATER_PUBKEY = readFileSync(settings.publicKey).toString("base64");
  requested.length = 0;
  app = await startProgram(SHIPPED);
  const { browser } = app;
  await checkForUpdates(browser);
  // The check ends (offline: it failed; online: nothing newer) without ever reaching the loopback feed.
  await browser.waitUntil(async () => (await toastText(browser)) !== null, {
    timeout: 30_000,
    timeoutMsg: "the check did not end",
  });
  expect(await bannerText(browser)).toBeNull();
  expect(requested).toEqual([]);
});

test("Check for updates finds the signed package, installs it over the program and restarts into the new file", async () => {
  // Nothing published yet: the check at start finds nothing and says nothing.
  feed.manifest = null;
  app = await startProgram(copy);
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
  // The page presses the button after the script has answered: a driver's click can lose its answer to the
  // window's end, and then fails although the press went through.
  const pressed = await browser.execute(() => {
    const button = [...document.querySelectorAll("button")].find(
      (b) => b.textContent?.trim() === "Restart to apply",
    );
    if (button) setTimeout(() => button.click(), 0);
    return button !== undefined;
  });
  expect(pressed).toBe(true);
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
