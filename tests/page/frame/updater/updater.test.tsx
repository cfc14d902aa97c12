// The update store's phases and progress over a fake shell, and what the banner shows in each phase.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { UpdateBanner } from "../../../../page/frame/updater/UpdateBanner";
import {
  initialUpdaterState,
  type UpdaterState,
  useUpdaterStore,
} from "../../../../page/frame/updater/useUpdaterStore";
import { useToastStore } from "../../../../page/frame/widgets/toast";
import { type FakeShell, type FakeShellCall, installFakeShell } from "./fakeShell";

const OFFER = {
  rid: 3,
  currentVersion: "1.4.0",
  version: "1.5.0",
  date: null,
  body: null,
  rawJson: {},
};

let shell: FakeShell | undefined;

beforeEach(() => {
  useUpdaterStore.setState(initialUpdaterState);
  useToastStore.setState({ toasts: [] });
});

afterEach(() => {
  shell?.remove();
  shell = undefined;
});

function toastKeys(): string[] {
  return useToastStore.getState().toasts.map((toast) => `${toast.type}:${toast.messageKey}`);
}

// A shell whose check answers `check` and whose install streams `events` and then answers `install`.
function fakeUpdater(check: () => unknown, events: unknown[] = [], install: () => unknown = () => null) {
  shell = installFakeShell((call: FakeShellCall, self) => {
    if (call.name === "plugin:updater|check") return check();
    if (call.name === "plugin:updater|download_and_install") {
      self.stream(call.args.onEvent, events);
      return install();
    }
    return null;
  });
  return shell;
}

describe("useUpdaterStore", () => {
  test("5,000,000 bytes in 1,000,000-byte chunks report 0, 20, 40, 60, 80, 100 and end ready", async () => {
    const events = [
      { event: "Started", data: { contentLength: 5_000_000 } },
      ...Array.from({ length: 5 }, () => ({ event: "Progress", data: { chunkLength: 1_000_000 } })),
      { event: "Finished" },
    ];
    const host = fakeUpdater(() => OFFER, events);
    await useUpdaterStore.getState().checkForUpdate();
    expect(useUpdaterStore.getState()).toMatchObject({ phase: "available", dismissed: false });
    expect(useUpdaterStore.getState().update?.version).toBe("1.5.0");

    const seen: number[] = [];
    const stop = useUpdaterStore.subscribe((s, before) => {
      if (s.progress !== before.progress || seen.length === 0) seen.push(s.progress);
    });
    await useUpdaterStore.getState().install();
    stop();
    expect(seen).toEqual([0, 20, 40, 60, 80, 100]);
    expect(useUpdaterStore.getState().phase).toBe("ready");
    expect(host.calls.map((c) => c.name)).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
    ]);
    expect(host.calls[1].args.rid).toBe(3);
  });

  test("without a content length the bar stays at 0; a failed install ends in error", async () => {
    fakeUpdater(
      () => OFFER,
      [
        { event: "Started", data: {} },
        { event: "Progress", data: { chunkLength: 500 } },
      ],
      () => Promise.reject("the update's signature does not match the package"),
    );
    await useUpdaterStore.getState().checkForUpdate();
    await useUpdaterStore.getState().install();
    expect(useUpdaterStore.getState()).toMatchObject({ phase: "error", progress: 0 });
  });

  type CheckCase = [string, boolean, () => unknown, string, string[]];
  test.each<CheckCase>([
    ["manual, no update", true, () => null, "hidden", ["info:update.upToDate"]],
    ["automatic, no update", false, () => null, "hidden", []],
    ["manual, failed", true, () => Promise.reject("failed to fetch"), "hidden", ["error:update.checkFailed"]],
    ["automatic, failed", false, () => Promise.reject("failed to fetch"), "hidden", []],
    ["automatic, found", false, () => OFFER, "available", []],
  ])("check %s", async (_name, manual, check, phase, toasts) => {
    fakeUpdater(check);
    await useUpdaterStore.getState().checkForUpdate(manual);
    expect(useUpdaterStore.getState().phase).toBe(phase);
    expect(toastKeys()).toEqual(toasts);
  });

  test("the website has no update: a manual check says it is up to date without calling anything", async () => {
    await useUpdaterStore.getState().checkForUpdate(true);
    expect(useUpdaterStore.getState().phase).toBe("hidden");
    expect(toastKeys()).toEqual(["info:update.upToDate"]);
  });

  test("reopen shows a known update again in its phase, else checks by hand", async () => {
    const host = fakeUpdater(() => OFFER);
    useUpdaterStore.getState().reopen();
    await act(async () => {});
    expect(useUpdaterStore.getState().phase).toBe("available");
    useUpdaterStore.setState({ phase: "error", dismissed: true });
    useUpdaterStore.getState().reopen();
    expect(useUpdaterStore.getState()).toMatchObject({ phase: "error", dismissed: false });
    expect(host.calls.length).toBe(1);
  });
});

describe("UpdateBanner", () => {
  const update = { version: "1.5.0", install: async () => {} };

  test.each([
    ["hidden", {}, null, []],
    ["dismissed", { phase: "available", dismissed: true }, null, []],
    ["available", { phase: "available" }, "A new version is ready to install.", ["Update now"]],
    ["downloading", { phase: "downloading", progress: 40 }, "Downloading update...", []],
    ["ready", { phase: "ready" }, "Update installed", ["Restart to apply"]],
    ["error", { phase: "error" }, "Update failed. Please try again later.", []],
  ] as [string, Partial<UpdaterState>, string | null, string[]][])("%s", (name, state, status, buttons) => {
    useUpdaterStore.setState({ ...(name === "hidden" ? {} : { update }), ...state });
    render(
      <LanguageProvider>
        <UpdateBanner />
      </LanguageProvider>,
    );
    const banner = screen.queryByRole("status");
    if (status === null) {
      expect(banner).toBeNull();
      return;
    }
    expect(banner?.textContent).toContain("Update available v1.5.0");
    expect(banner?.textContent).toContain(status);
    const labels = [...(banner?.querySelectorAll("button") ?? [])]
      .map((b) => b.getAttribute("aria-label") ?? b.textContent)
      .filter((label) => label !== "Dismiss");
    expect(labels).toEqual(buttons);
    const bar = banner?.querySelector<HTMLElement>("[data-update-progress]");
    expect(bar?.style.width ?? null).toBe(name === "downloading" ? "40%" : null);
  });

  test("mounting in the desktop program checks once; the cross hides the banner and restart asks the shell", async () => {
    const host = fakeUpdater(() => OFFER);
    render(
      <LanguageProvider>
        <UpdateBanner />
      </LanguageProvider>,
    );
    await screen.findByText("Update now");
    fireEvent.click(screen.getByLabelText("Dismiss"));
    expect(screen.queryByRole("status")).toBeNull();
    useUpdaterStore.setState({ phase: "ready", dismissed: false });
    fireEvent.click(await screen.findByText("Restart to apply"));
    await waitFor(() =>
      expect(host.calls.map((c) => c.name)).toEqual(["plugin:updater|check", "plugin:process|restart"]),
    );
  });

  test("the check at start answering after an install from the menu's check began changes nothing", async () => {
    const checks: Array<(offer: unknown) => void> = [];
    fakeUpdater(
      () => new Promise((resolve) => checks.push(resolve)),
      [{ event: "Started", data: { contentLength: 10 } }],
      () => new Promise(() => {}),
    );
    render(
      <LanguageProvider>
        <UpdateBanner />
      </LanguageProvider>,
    );
    useUpdaterStore.getState().reopen();
    await waitFor(() => expect(checks).toHaveLength(2));
    checks[1](OFFER);
    fireEvent.click(await screen.findByText("Update now"));
    await screen.findByText("Downloading update...");

    await act(async () => checks[0]({ ...OFFER, rid: 4, version: "1.5.1" }));
    expect(useUpdaterStore.getState()).toMatchObject({ phase: "downloading" });
    expect(useUpdaterStore.getState().update?.version).toBe("1.5.0");
    expect(screen.getByRole("status").textContent).toContain("Downloading update...");
    expect(screen.queryByText("Update now")).toBeNull();
  });
});
