// Web sign-in against the stand-in account service: the session check of a first visit, sign-up, sign-out and
// sign-in, the forgotten-password road through the reset page, the Google popup's return, and the device link
// page where a signed-in user confirms a desktop's code.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { type AccountService, startAccountService } from "../fixtures/account-service/server";
import { baseUrl, launchChromium, webBuildUrl } from "./chromium";
import { nextFrames } from "./editorPage";

const POLL = { timeout: 15_000 };

const SITE_ROUTES = new Set([
  "/login",
  "/account",
  "/forgot-password",
  "/reset-password",
  "/link",
  "/editor",
]);

let browser: Browser;
let service: AccountService;
let site: Server;
let siteUrl: string;

/**
 * The website as the publisher's host serves it: the web build's files, and the app's page for its routes.
 * (A real server rather than request interception, so the browser's loopback rules see a loopback site.)
 */
async function startSite(): Promise<void> {
  const appHtml = await (await fetch(`${webBuildUrl()}/app.html`)).text();
  site = createServer(async (req, res) => {
    const path = new URL(req.url ?? "/", "http://site").pathname;
    if (SITE_ROUTES.has(path)) {
      res.writeHead(200, { "Content-Type": "text/html" }).end(appHtml);
      return;
    }
    const upstream = await fetch(`${webBuildUrl()}${req.url}`);
    const type = upstream.headers.get("content-type");
    res.writeHead(upstream.status, type ? { "Content-Type": type } : {});
    res.end(Buffer.from(await upstream.arrayBuffer()));
  });
  await new Promise<void>((done) => site.listen(0, "127.0.0.1", done));
  siteUrl = `http://127.0.0.1:${(site.address() as AddressInfo).port}`;
}

beforeAll(async () => {
  await startSite();
  service = await startAccountService({ origins: [siteUrl] });
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  await service?.close();
  site?.closeAllConnections();
  await new Promise((done) => site?.close(done));
});

/** A new visitor: the page aimed at the stand-in, English chosen. */
async function newVisitor(): Promise<BrowserContext> {
  const context = await browser.newContext();
  await context.addInitScript(
    ([api, site]) => {
      localStorage.setItem(
        "mirolune.test-service-urls",
        JSON.stringify({ apiBaseUrl: api, siteBaseUrl: site }),
      );
      localStorage.setItem("mirolune-lang", "en");
      localStorage.setItem("mirolune-onboarding-tour-seen", "1");
    },
    [service.url, siteUrl],
  );
  return context;
}

async function open(page: Page, path: string): Promise<void> {
  await page.goto(`${siteUrl}${path}`);
}

function accountButton(page: Page) {
  return page.locator("[data-account-button]");
}

function dialog(page: Page) {
  return page.getByRole("dialog");
}

function countRequests(entry: string): number {
  return service.requests.filter((r) => r === entry).length;
}

let serial = 0;
function newEmail(): string {
  serial += 1;
  return `singer${serial}.${Date.now()}@example.com`;
}

async function signUp(page: Page, email: string, password: string): Promise<void> {
  await accountButton(page).click();
  await dialog(page).getByText("No account yet? Create one").click();
  await dialog(page).getByPlaceholder("Name").fill("Singer");
  await dialog(page).getByPlaceholder("Email").fill(email);
  await dialog(page).getByPlaceholder("Password").fill(password);
  await dialog(page).getByRole("button", { name: "Create account" }).click();
  await dialog(page).waitFor({ state: "detached" });
}

describe("session", () => {
  test("a first visit asks the service once and stores 0; the next start asks nothing until a sign-in", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    const before = countRequests("GET /api/auth/get-session");
    await open(page, "/app.html");
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem("mirolune-had-session")), POLL)
      .toBe("0");
    expect(countRequests("GET /api/auth/get-session")).toBe(before + 1);
    await expect(accountButton(page).textContent()).resolves.toBe("Sign in");

    // A session check would start as the page mounts: once the page has drawn and a request of its own made
    // after that has been sent, none was sent before it.
    const asked: string[] = [];
    page.on("request", (r) => {
      if (r.url().includes("/api/auth/get-session")) asked.push(r.url());
    });
    await page.reload();
    await page.locator("header").waitFor();
    await accountButton(page).waitFor();
    await nextFrames(page);
    await Promise.all([
      page.waitForRequest((r) => r.url().endsWith("/app.html?after-start")),
      page.evaluate(() => fetch("/app.html?after-start").then((r) => r.text())),
    ]);
    expect(asked).toEqual([]);
    expect(countRequests("GET /api/auth/get-session")).toBe(before + 1);

    // Signing in switches the quiet provider to live: the session is asked for and shown.
    const email = newEmail();
    await signUp(page, email, "passive-1");
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());
    expect(await page.evaluate(() => localStorage.getItem("mirolune-had-session"))).toBe("1");
    await context.close();
  });

  test("sign up, sign out and sign in again; 7-character passwords and wrong passwords are refused", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    await open(page, "/app.html");
    await page.locator("header").waitFor();
    const email = newEmail();

    // A 7-character password cannot be submitted.
    await accountButton(page).click();
    await expect(dialog(page).getByRole("heading").textContent()).resolves.toBe("Sign in");
    await dialog(page).getByText("No account yet? Create one").click();
    await expect(dialog(page).getByRole("heading").textContent()).resolves.toBe("Create account");
    await dialog(page).getByPlaceholder("Name").fill("Singer");
    await dialog(page).getByPlaceholder("Email").fill(email);
    await dialog(page).getByPlaceholder("Password").fill("seven77");
    const signUps = countRequests("POST /api/auth/sign-up/email");
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    expect(
      await dialog(page)
        .getByPlaceholder("Password")
        .evaluate((i) => (i as HTMLInputElement).validity.tooShort),
    ).toBe(true);
    expect(countRequests("POST /api/auth/sign-up/email")).toBe(signUps);

    await dialog(page).getByPlaceholder("Password").fill("eight888");
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    await dialog(page).waitFor({ state: "detached" });
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());
    expect(await accountButton(page).getAttribute("title")).toBe(email);
    expect(await page.evaluate(() => localStorage.getItem("mirolune-had-session"))).toBe("1");

    // Signed in, "sign-in" shows the account view; sign out there.
    await accountButton(page).click();
    await expect(dialog(page).getByRole("heading").textContent()).resolves.toBe("Account");
    await expect(dialog(page).locator("[data-account-email]").textContent()).resolves.toBe(email);
    await dialog(page).getByRole("button", { name: "Sign out" }).click();
    await dialog(page).waitFor({ state: "detached" });
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe("Sign in");
    await expect
      .poll(() => page.evaluate(() => localStorage.getItem("mirolune-had-session")), POLL)
      .toBe("0");

    // A wrong password shows the service's message inside the view; the right one signs in.
    await accountButton(page).click();
    await dialog(page).getByPlaceholder("Email").fill(email);
    await dialog(page).getByPlaceholder("Password").fill("not-the-password");
    await dialog(page).getByRole("button", { name: "Sign in", exact: true }).click();
    await expect(dialog(page).getByRole("alert").textContent()).resolves.toMatch(/invalid/i);
    await dialog(page).getByPlaceholder("Password").fill("eight888");
    await dialog(page).getByRole("button", { name: "Sign in", exact: true }).click();
    await dialog(page).waitFor({ state: "detached" });
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());

    // A new start of a signed-in user knows the session again.
    await page.reload();
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());
    await context.close();
  });

  test("a start whose session check cannot reach the service remembers nothing; the next start shows the session", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    await open(page, "/app.html");
    const email = newEmail();
    await signUp(page, email, "offline-1");
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());

    // Offline for one start: the check fails, and the header can only offer the sign-in.
    let refused = 0;
    await context.route(`${service.url}/api/auth/get-session**`, (route) => {
      refused += 1;
      return route.abort("internetdisconnected");
    });
    // Once the page's own fetch of the check has failed and the page has drawn since, it still remembers the
    // session. (The browser reports the failure to the test before the page may have seen it.)
    await context.addInitScript(() => {
      const checks = { settled: 0 };
      Object.assign(window, { sessionChecks: checks });
      const fetchNow = window.fetch;
      window.fetch = function (this: unknown, ...args: Parameters<typeof fetch>) {
        const answer = fetchNow.apply(this, args);
        const url = args[0] instanceof Request ? args[0].url : String(args[0]);
        const count = () => {
          checks.settled++;
        };
        if (url.includes("/api/auth/get-session")) answer.then(count, count);
        return answer;
      };
    });
    await page.reload();
    await expect.poll(() => refused, POLL).toBeGreaterThan(0);
    await expect
      .poll(
        () =>
          page.evaluate(
            () => (window as unknown as { sessionChecks: { settled: number } }).sessionChecks.settled,
          ),
        POLL,
      )
      .toBe(1);
    await nextFrames(page);
    expect(await accountButton(page).textContent()).toBe("Sign in");
    expect(await page.evaluate(() => localStorage.getItem("mirolune-had-session"))).toBe("1");

    // Back online: the next start asks again and finds the cookie session still valid.
    await context.unroute(`${service.url}/api/auth/get-session**`);
    await page.reload();
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());
    await context.close();
  });
});

describe("forgotten password", () => {
  test("the reset link leads to the reset page, which sets the password and returns to sign-in", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    await open(page, "/app.html");
    const email = newEmail();
    await signUp(page, email, "original1");
    await accountButton(page).click();
    await dialog(page).getByRole("button", { name: "Sign out" }).click();
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe("Sign in");

    // "/forgot-password" opens its view over the editor.
    await open(page, "/forgot-password");
    await expect(dialog(page).getByRole("heading").textContent()).resolves.toBe("Forgot password");
    await expect.poll(() => new URL(page.url()).pathname, POLL).toBe("/editor");
    await dialog(page).getByPlaceholder("Email").fill(email);
    await dialog(page).getByRole("button", { name: "Send reset link" }).click();
    await dialog(page).getByText("If that email has an account, a reset link is on its way.").waitFor();
    await expect.poll(() => service.resetLinks.some((l) => l.email === email), POLL).toBe(true);
    const link = service.resetLinks.find((l) => l.email === email);

    // An unknown address gets the same answer.
    await dialog(page).getByText("Back to sign in").click();
    await dialog(page).getByText("Forgot password?").click();
    await dialog(page).getByPlaceholder("Email").fill("nobody@example.com");
    await dialog(page).getByRole("button", { name: "Send reset link" }).click();
    await dialog(page).getByText("If that email has an account, a reset link is on its way.").waitFor();

    // The e-mailed link passes through the service and lands on "/reset-password?token=...".
    await page.goto(link?.url ?? "");
    await page.getByRole("heading", { name: "Reset password" }).waitFor();
    expect(new URL(page.url()).searchParams.get("token")).toBe(link?.token);
    await page.getByPlaceholder("New password").fill("short77");
    await page.getByRole("button", { name: "Reset password" }).click();
    expect(
      await page.getByPlaceholder("New password").evaluate((i) => (i as HTMLInputElement).validity.tooShort),
    ).toBe(true);
    await page.getByPlaceholder("New password").fill("renewed22");
    await page.getByRole("button", { name: "Reset password" }).click();
    await page.getByText("Password reset. Redirecting to sign in...").waitFor();
    // 1500 ms later the sign-in view opens over the editor.
    await expect(dialog(page).getByRole("heading").textContent()).resolves.toBe("Sign in");
    await dialog(page).getByPlaceholder("Email").fill(email);
    await dialog(page).getByPlaceholder("Password").fill("renewed22");
    await dialog(page).getByRole("button", { name: "Sign in", exact: true }).click();
    await dialog(page).waitFor({ state: "detached" });
    await expect.poll(() => accountButton(page).textContent(), POLL).toBe(email[0].toUpperCase());
    await context.close();
  });

  test("the reset page without a token, with an error, or with a spent token", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    for (const path of ["/reset-password", "/reset-password?token=abc&error=INVALID_TOKEN"]) {
      await open(page, path);
      await page.getByText("This reset link is invalid or has expired.").waitFor();
      expect(await page.getByPlaceholder("New password").count()).toBe(0);
      expect(await page.getByRole("link", { name: "Request a new link" }).getAttribute("href")).toBe(
        "/forgot-password",
      );
    }
    await open(page, "/reset-password?token=made-up-token");
    await page.getByPlaceholder("New password").fill("whatever1");
    await page.getByRole("button", { name: "Reset password" }).click();
    await expect(page.getByRole("alert").textContent()).resolves.toMatch(/token/i);
    await context.close();
  });
});

describe("Google sign-in", () => {
  // The provider's address cannot be had, or the service answers one that is not https (a script address would
  // run in the popup, which starts on a page of the page's own origin).
  test.each([
    ["a failed request for the provider's address", null],
    ["a provider address that is not https", "javascript:opener.document.title='taken'"],
  ])("%s closes the popup and shows the sign-in error", async (_name, address) => {
    const context = await newVisitor();
    if (address !== null) {
      await context.route(`${service.url}/api/auth/sign-in/social`, (route) =>
        route.request().method() === "POST"
          ? route.fulfill({
              status: 200,
              headers: { "Access-Control-Allow-Origin": siteUrl, "Access-Control-Allow-Credentials": "true" },
              json: { url: address, redirect: false },
            })
          : route.continue(),
      );
    }
    const page = await context.newPage();
    await open(page, "/app.html");
    await accountButton(page).click();
    const popup = page.waitForEvent("popup");
    await dialog(page).getByRole("button", { name: "Continue with Google" }).click();
    const opened = await popup;
    // The popup may already be gone by the time the test looks: a close event is not waited for then.
    if (!opened.isClosed()) await opened.waitForEvent("close").catch(() => undefined);
    expect(opened.isClosed()).toBe(true);
    await expect(dialog(page).getByRole("alert").textContent()).resolves.toBe(
      "Google sign-in failed. Please try again.",
    );
    expect(await page.title()).not.toBe("taken");
    await context.close();
  });

  test("the popup's return reports to its opener; messages from elsewhere or with another source are ignored", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    await open(page, "/app.html");
    await accountButton(page).click();
    await dialog(page).getByPlaceholder("Email").waitFor();

    // Another origin (the test server) and another source: both messages arrive, and nothing changes.
    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { seenMessages: string[] }).seenMessages = seen;
      window.addEventListener("message", (event) => seen.push(`${event.origin} ${event.data?.source}`));
    });
    await page.evaluate((src) => {
      const frame = document.createElement("iframe");
      frame.src = src;
      document.body.append(frame);
      return new Promise((done) => frame.addEventListener("load", done));
    }, `${baseUrl()}/page/app.html`);
    const foreign = page.frames().find((f) => f.url().startsWith(baseUrl()));
    if (!foreign) throw new Error(`no frame of ${baseUrl()} among ${page.frames().map((f) => f.url())}`);
    await foreign.evaluate(() =>
      window.parent.postMessage({ source: "mirolune-oauth", error: "account_not_linked" }, "*"),
    );
    await page.evaluate(() =>
      window.postMessage({ source: "someone-else", error: "account_not_linked" }, "*"),
    );
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { seenMessages: string[] }).seenMessages), POLL)
      .toEqual([`${new URL(baseUrl()).origin} mirolune-oauth`, `${siteUrl} someone-else`]);
    expect(await dialog(page).getByRole("alert").count()).toBe(0);

    // The provider's return lands in a popup on "/login", which posts back and closes itself.
    const popup = page.waitForEvent("popup");
    await page.evaluate(() => window.open("/login?error=account_not_linked", "mirolune-google-auth"));
    await (await popup).waitForEvent("close");
    await expect(dialog(page).getByRole("alert").textContent()).resolves.toBe(
      "This email is already registered with a password. Sign in with your password instead.",
    );
    await context.close();
  });
});

describe("device link page", () => {
  async function newCode(): Promise<string> {
    const response = await fetch(`${service.url}/v1/device/start`, { method: "POST" });
    return ((await response.json()) as { code: string }).code;
  }

  test("signed out it asks for sign-in; signed in it confirms the code; bad codes show the invalid text", async () => {
    const context = await newVisitor();
    const page = await context.newPage();
    const code = await newCode();
    await open(page, `/link?code=${code}`);
    await expect(dialog(page).getByRole("heading").textContent()).resolves.toBe("Sign in");
    expect(await page.locator("[data-link-code]").count()).toBe(0);

    const email = newEmail();
    await dialog(page).getByText("No account yet? Create one").click();
    await dialog(page).getByPlaceholder("Name").fill("Singer");
    await dialog(page).getByPlaceholder("Email").fill(email);
    await dialog(page).getByPlaceholder("Password").fill("linking88");
    await dialog(page).getByRole("button", { name: "Create account" }).click();
    await dialog(page).waitFor({ state: "detached" });
    await expect(page.locator("[data-link-code]").textContent()).resolves.toBe(code);
    await page.getByRole("button", { name: "Confirm this device" }).click();
    await page.getByText("Device linked! You can close this tab and go back to the app.").waitFor();
    expect(service.codes.get(code)?.confirmedBy?.email).toBe(email);

    // Without a code, even a signed-in user sees the invalid text; an expired code shows it after the click.
    await open(page, "/link");
    await page.getByText("This code is invalid or has expired.", { exact: false }).waitFor();
    expect(await page.getByRole("button", { name: "Confirm this device" }).count()).toBe(0);
    const expired = await newCode();
    service.expire(expired);
    await open(page, `/link?code=${expired}`);
    await page.getByRole("button", { name: "Confirm this device" }).click();
    await page.getByText("This code is invalid or has expired.", { exact: false }).waitFor();
    expect(await page.getByRole("link", { name: "Back to editor" }).getAttribute("href")).toBe("/editor");
    await context.close();
  });
});
