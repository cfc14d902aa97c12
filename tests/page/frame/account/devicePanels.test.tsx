// The desktop's pairing and account panels against a pairing left behind by an earlier panel.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { AuthModalContextValue } from "../../../../page/frame/account/providers";

type Pairing = typeof import("../../../../page/frame/account/pairing");

const answers: Array<(status: number, body?: unknown) => void> = [];
let pairing: Pairing;

beforeEach(async () => {
  localStorage.clear();
  localStorage.setItem("mirolune-lang", "en");
  vi.resetModules();
  answers.length = 0;
  vi.stubGlobal(
    "fetch",
    vi.fn(
      () =>
        new Promise<Response>((resolve) => {
          answers.push((status, body) =>
            resolve(new Response(body === undefined ? null : JSON.stringify(body), { status })),
          );
        }),
    ),
  );
  vi.stubGlobal("__MIROLUNE_IPC__", {
    invoke: vi.fn(async () => null),
    transformCallback: vi.fn(),
    unregisterCallback: vi.fn(),
  });
  pairing = await import("../../../../page/frame/account/pairing");
});
afterEach(() => {
  vi.unstubAllGlobals();
});

async function settle() {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}

/** A pairing confirmed after its panel was closed: nothing has reset the store since. */
async function leftConfirmed(): Promise<void> {
  pairing.ensurePairingStarted();
  await settle();
  answers[0](200, { code: "OLD11111" });
  await settle();
  const checked = pairing.checkPairing();
  await settle();
  answers[1](200, {
    status: "confirmed",
    userId: "u1",
    email: "a@example.com",
    deviceId: "d1",
    deviceSecret: "s1",
  });
  await checked;
  expect(pairing.pairingStore.getState().status).toBe("confirmed");
}

async function renderModal() {
  const { DeviceAccountView, DevicePairingView } = await import(
    "../../../../page/frame/account/DevicePanels"
  );
  const { AuthModalProvider, useAuthModal } = await import("../../../../page/frame/account/providers");
  const { LanguageProvider } = await import("../../../../page/frame/i18n/LanguageProvider");
  const modal: { current: AuthModalContextValue | null } = { current: null };
  function Views() {
    modal.current = useAuthModal();
    if (modal.current.view === "device-pairing") return <DevicePairingView />;
    if (modal.current.view === "device-account") return <DeviceAccountView />;
    return null;
  }
  render(
    <LanguageProvider>
      <AuthModalProvider>
        <Views />
      </AuthModalProvider>
    </LanguageProvider>,
  );
  return modal;
}

test("a confirmation left by a closed panel neither closes the next pairing panel nor drops its new code", async () => {
  await leftConfirmed();
  const modal = await renderModal();
  act(() => modal.current?.open("device-pairing"));
  await settle();
  expect(answers).toHaveLength(3);
  answers[2](200, { code: "NEW22222" });
  await waitFor(() => expect(screen.getByText("NEW22222")).toBeTruthy());
  expect(modal.current?.view).toBe("device-pairing");
  expect(pairing.pairingStore.getState()).toMatchObject({ status: "waiting", code: "NEW22222" });
});

test("unlinking resets a pairing left confirmed", async () => {
  await leftConfirmed();
  const modal = await renderModal();
  act(() => modal.current?.open("device-account"));
  fireEvent.click(screen.getByText("Unlink this device"));
  expect(modal.current?.view).toBeNull();
  expect(pairing.pairingStore.getState()).toMatchObject({ status: "idle", code: null });
});
