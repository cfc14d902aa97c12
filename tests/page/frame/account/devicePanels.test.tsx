// The desktop's pairing and account panels against a pairing left behind by an earlier panel.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { DeviceAccountView, DevicePairingView } from "../../../../page/frame/account/DevicePanels";
import * as pairing from "../../../../page/frame/account/pairing";
import {
  type AuthModalContextValue,
  AuthModalProvider,
  useAuthModal,
} from "../../../../page/frame/account/providers";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";

const answers: Array<(status: number, body?: unknown) => void> = [];
const modal: { current: AuthModalContextValue | null } = { current: null };

function Views() {
  modal.current = useAuthModal();
  if (modal.current.view === "device-pairing") return <DevicePairingView />;
  if (modal.current.view === "device-account") return <DeviceAccountView />;
  return null;
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("mirolune-lang", "en");
  pairing.resetPairing();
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

function renderModal() {
  render(
    <LanguageProvider>
      <AuthModalProvider>
        <Views />
      </AuthModalProvider>
    </LanguageProvider>,
  );
}

test("a confirmation left by a closed panel neither closes the next pairing panel nor drops its new code", async () => {
  await leftConfirmed();
  renderModal();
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
  renderModal();
  act(() => modal.current?.open("device-account"));
  fireEvent.click(screen.getByText("Unlink this device"));
  expect(modal.current?.view).toBeNull();
  expect(pairing.pairingStore.getState()).toMatchObject({ status: "idle", code: null });
});
