import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

type Pairing = typeof import("../../../../page/frame/account/pairing");
type Credential = typeof import("../../../../page/frame/account/deviceCredential");

// Requests the test answers by hand, in any order.
function scriptedFetch() {
  const requests: Array<{ url: string; body: unknown; answer: (status: number, body?: unknown) => void }> =
    [];
  vi.stubGlobal(
    "fetch",
    vi.fn(
      (url: string, init: RequestInit) =>
        new Promise<Response>((resolve) => {
          requests.push({
            url,
            body: init.body ? JSON.parse(String(init.body)) : undefined,
            answer: (status, body) =>
              resolve(new Response(body === undefined ? null : JSON.stringify(body), { status })),
          });
        }),
    ),
  );
  return requests;
}

async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

let pairing: Pairing;
let credential: Credential;
let opened: string[];

beforeEach(async () => {
  localStorage.clear();
  vi.resetModules();
  opened = [];
  vi.stubGlobal("__MIROLUNE_IPC__", {
    invoke: vi.fn(async (name: string, args: { path: string }) => {
      if (name === "plugin:shell|open") opened.push(args.path);
    }),
    transformCallback: vi.fn(),
    unregisterCallback: vi.fn(),
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  pairing = await import("../../../../page/frame/account/pairing");
  credential = await import("../../../../page/frame/account/deviceCredential");
});
afterEach(() => {
  vi.unstubAllGlobals();
});

async function waitingWith(code: string, requests: ReturnType<typeof scriptedFetch>) {
  pairing.ensurePairingStarted();
  await settle();
  requests[requests.length - 1].answer(200, { code });
  await settle();
  expect(pairing.pairingStore.getState()).toMatchObject({ status: "waiting", code });
}

describe("pairing", () => {
  test("two quick new-code presses show only the second code, whatever order the answers arrive in", async () => {
    for (const order of [
      [0, 1],
      [1, 0],
    ]) {
      const requests = scriptedFetch();
      pairing.resetPairing();
      opened.length = 0;
      pairing.requestNewPairingCode();
      pairing.requestNewPairingCode();
      await settle();
      expect(requests.map((r) => r.url)).toEqual([
        "https://api.mirolune.app/v1/device/start",
        "https://api.mirolune.app/v1/device/start",
      ]);
      const codes = ["FIRST111", "SECOND22"];
      for (const i of order) {
        requests[i].answer(200, { code: codes[i] });
        await settle();
      }
      expect(pairing.pairingStore.getState()).toMatchObject({ status: "waiting", code: "SECOND22" });
      expect(opened).toEqual(["https://mirolune.app/link?code=SECOND22"]);
    }
  });

  test("a reopened panel keeps its code and opens no second page; the reopen button opens it again", async () => {
    const requests = scriptedFetch();
    await waitingWith("AB CD/1", requests);
    pairing.ensurePairingStarted();
    await settle();
    expect(requests).toHaveLength(1);
    expect(opened).toEqual(["https://mirolune.app/link?code=AB%20CD%2F1"]);
    pairing.reopenDeviceLinkPage();
    await settle();
    expect(opened).toHaveLength(2);
  });

  test("asking for a code fails: error state with errorKind start, logged", async () => {
    const requests = scriptedFetch();
    pairing.ensurePairingStarted();
    await settle();
    requests[0].answer(500, "down");
    await settle();
    expect(pairing.pairingStore.getState()).toMatchObject({
      status: "error",
      errorKind: "start",
      code: null,
    });
    expect(console.error).toHaveBeenCalledWith("[devicePairing] /v1/device/start failed:", expect.any(Error));
  });

  test.each([
    [
      "confirmed with all four members",
      200,
      { status: "confirmed", userId: "u1", email: "a@b.c", deviceId: "d1", deviceSecret: "s1" },
      { status: "confirmed", pendingCheck: false },
      { deviceId: "d1", deviceSecret: "s1" },
    ],
    [
      "confirmed without deviceSecret is not confirmed",
      200,
      { status: "confirmed", userId: "u1", email: "a@b.c", deviceId: "d1" },
      { status: "waiting", pendingCheck: true },
      null,
    ],
    ["still pending", 200, { status: "pending" }, { status: "waiting", pendingCheck: true }, null],
    ["410: the code expired", 410, { error: "gone" }, { status: "expired", code: "CODE1234" }, null],
    ["another error keeps waiting", 502, "bad gateway", { status: "waiting", pendingCheck: false }, null],
  ])("a check answered %s", async (_name, status, body, expected, stored) => {
    const requests = scriptedFetch();
    await waitingWith("CODE1234", requests);
    const checked = pairing.checkPairing();
    await settle();
    expect(pairing.pairingStore.getState().checking).toBe(true);
    // A second press while checking sends nothing.
    void pairing.checkPairing();
    expect(requests).toHaveLength(2);
    expect(requests[1]).toMatchObject({
      url: "https://api.mirolune.app/v1/device/poll",
      body: { code: "CODE1234" },
    });
    requests[1].answer(status, body);
    await checked;
    expect(pairing.pairingStore.getState()).toMatchObject({ ...expected, checking: false });
    expect(credential.readDeviceCredential()).toEqual(stored);
    expect(credential.getDeviceAccount().userId).toBe(stored ? "u1" : null);
  });

  test("a check whose answer arrives after a reset leaves the state alone", async () => {
    const requests = scriptedFetch();
    await waitingWith("CODE1234", requests);
    const checked = pairing.checkPairing();
    await settle();
    pairing.resetPairing();
    requests[1].answer(410, {});
    await checked;
    expect(pairing.pairingStore.getState()).toMatchObject({ status: "idle", code: null });
  });
});

describe("device credential", () => {
  test.each([
    ["absent", null, null],
    ["unreadable", "{oops", null],
    ["a numeric deviceId", JSON.stringify({ deviceId: 7, deviceSecret: "s" }), null],
    ["a missing secret", JSON.stringify({ deviceId: "d" }), null],
    [
      "extra members dropped",
      JSON.stringify({ deviceId: "d", deviceSecret: "s", x: 1 }),
      { deviceId: "d", deviceSecret: "s" },
    ],
  ])("a stored credential that is %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("mirolune.device", stored);
    expect(credential.readDeviceCredential()).toEqual(expected);
  });

  test("unlinking sends the stored credential although it is removed in the same step", async () => {
    const requests = scriptedFetch();
    credential.storeDeviceCredential({ deviceId: "d9", deviceSecret: "s9" });
    void credential.revokeDevice();
    credential.clearDeviceCredential();
    await settle();
    expect(requests[0]).toMatchObject({
      url: "https://api.mirolune.app/v1/device/revoke",
      body: { deviceId: "d9", deviceSecret: "s9" },
    });
    expect(localStorage.getItem("mirolune.device")).toBeNull();
  });
});
