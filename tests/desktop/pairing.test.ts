// Desktop device pairing against the stand-in account service: the pairing code, the device link page handed
// to the system, confirmation by a signed-in website user, "Check" linking the device, telemetry carrying the
// credential from the embedded origin with credentials, and unlinking revoking the credential at the service.
import { afterAll, beforeAll, expect, test } from "vitest";
import { type AccountService, startAccountService } from "../fixtures/account-service/server";
import { asReturningUser, type DesktopApp, inPage, openedAddresses, startApp } from "./app";

// The website's origin as the desktop knows it; the test plays the signed-in user of that website.
const SITE = "http://127.0.0.1:9";
const EMBEDDED_ORIGIN = "mirolune://localhost";

let service: AccountService;
let app: DesktopApp;

beforeAll(async () => {
  service = await startAccountService({ origins: [EMBEDDED_ORIGIN, SITE] });
  app = await startApp();
  // Aim the shipped page at the stand-in (honoured only under automation, only for loopback) and start afresh.
  await asReturningUser(app.browser, {
    storage: { "mirolune.test-service-urls": JSON.stringify({ apiBaseUrl: service.url, siteBaseUrl: SITE }) },
  });
});
afterAll(async () => {
  await app?.close();
  await service?.close();
});

/** Signs a user up on the website and confirms `code` with that session, as the device link page does. */
async function confirmAsWebsiteUser(code: string, email: string): Promise<number> {
  const headers = { "Content-Type": "application/json", Origin: SITE };
  const signUp = await fetch(`${service.url}/api/auth/sign-up/email`, {
    method: "POST",
    headers,
    body: JSON.stringify({ name: "Singer", email, password: "desktop-pw1" }),
  });
  expect(signUp.status).toBe(200);
  const cookie = signUp.headers
    .getSetCookie()
    .map((c) => c.split(";")[0])
    .join("; ");
  const confirm = await fetch(`${service.url}/v1/device/confirm`, {
    method: "POST",
    headers: { ...headers, Cookie: cookie },
    body: JSON.stringify({ code }),
  });
  return confirm.status;
}

async function text(selector: string): Promise<string> {
  const element = await app.browser.$(selector);
  await element.waitForExist({ timeout: 20_000 });
  return element.getText();
}

test("pairing links the device, telemetry carries its credential, and unlinking revokes it", async () => {
  const browser = app.browser;
  const button = await browser.$("[data-account-button]");
  await button.waitForExist({ timeout: 30_000 });
  expect(await button.getText()).toBe("Sign in");
  await button.click();

  // A code appears and the device link page for it goes to the system's browser, once.
  const code = await text("[data-pairing-code]");
  expect(code).toMatch(/^[A-Z0-9]{8}$/);
  const linkPage = `${SITE}/link?code=${code}`;
  await browser.waitUntil(async () => openedAddresses(app.home).includes(linkPage), {
    timeout: 10_000,
    timeoutMsg: `the system was not asked to open ${linkPage}: ${openedAddresses(app.home).join(", ")}`,
  });

  // Checking before the user confirmed keeps waiting with the hint.
  const check = await browser.$("button=I've confirmed");
  await check.click();
  await (await browser.$("p*=Not confirmed yet")).waitForExist({ timeout: 10_000 });

  const email = `desk.${Date.now()}@example.com`;
  expect(await confirmAsWebsiteUser(code, email)).toBe(200);
  await check.click();
  await browser.waitUntil(async () => (await button.getText()) === "D", {
    timeout: 10_000,
    timeoutMsg: "the header does not show the account's initial",
  });
  expect(await button.getAttribute("title")).toBe(email);
  expect(await browser.$("[role=dialog]").isExisting()).toBe(false);
  const stored = (
    await inPage<{ value: { deviceId: string; deviceSecret: string } }>(
      browser,
      `async () => JSON.parse(localStorage.getItem("mirolune.device"))`,
    )
  ).value;
  const device = service.devices.get(stored.deviceId);
  expect(device).toMatchObject({ email, revoked: false, deviceSecret: stored.deviceSecret });

  // A queued export event of this device is sent at the next start, from the embedded origin with
  // credentials, and carries the device's secret to the service.
  await inPage(
    browser,
    `async (deviceId) => {
      localStorage.setItem("mirolune.export-events", JSON.stringify([{ kind: "subtitle", attemptId: "desk-1",
        anonymousId: "a", expectedUserId: null, deviceId, platform: "desktop", pipeline: null, format: "srt",
        resolution: null, mediaDurationSeconds: null, status: "succeeded", elapsedMs: null }]));
    }`,
    stored.deviceId,
  );
  await browser.refresh();
  await browser.waitUntil(async () => service.exportEvents.some((e) => e.attemptId === "desk-1"), {
    timeout: 15_000,
    timeoutMsg: "the queued export event never reached the service",
  });
  expect(service.exportEvents.find((e) => e.attemptId === "desk-1")).toMatchObject({
    deviceId: stored.deviceId,
    deviceVerified: true,
  });
  // The page read the credentialed answer (it passed the cross-origin check), so the event left the queue.
  await browser.waitUntil(
    async () =>
      (
        await inPage<{ value: unknown }>(
          browser,
          `async () => localStorage.getItem("mirolune.export-events")`,
        )
      ).value === "[]",
    { timeout: 10_000, timeoutMsg: "the page never saw the service's answer to the export event" },
  );

  // Unlink: the service revokes the credential and the header offers sign-in again.
  const again = await browser.$("[data-account-button]");
  await again.waitForExist({ timeout: 30_000 });
  await again.click();
  expect(await text("[data-account-email]")).toBe(email);
  await (await browser.$("button=Unlink this device")).click();
  await browser.waitUntil(async () => service.devices.get(stored.deviceId)?.revoked === true, {
    timeout: 10_000,
    timeoutMsg: "the credential was not revoked at the service",
  });
  expect(await again.getText()).toBe("Sign in");
  expect(
    (await inPage<{ value: unknown }>(browser, `async () => localStorage.getItem("mirolune.device")`)).value,
  ).toBeNull();
});
