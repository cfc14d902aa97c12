// The feedback form's rules and request, the website page addresses, and who may open the form.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import {
  clearDeviceAccount,
  storeDeviceAccount,
  storeDeviceCredential,
} from "../../../../page/frame/account/deviceCredential";
import {
  AuthModalProvider,
  HAD_SESSION_KEY,
  SessionProvider,
  useAuthModal,
} from "../../../../page/frame/account/providers";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { FeedbackModal } from "../../../../page/frame/menu/FeedbackModal";
import { HeaderMenu } from "../../../../page/frame/menu/HeaderMenu";
import { sitePageUrl } from "../../../../page/frame/menu/siteInfo";
import { FeedbackRateLimitError, submitFeedback } from "../../../../page/frame/menu/submitFeedback";
import { useToastStore } from "../../../../page/frame/widgets/toast";
import { type FakeShell, installFakeShell } from "../updater/fakeShell";

let shell: FakeShell | undefined;
let fetchMock: ReturnType<typeof vi.fn>;

function answerWith(status: number): void {
  fetchMock.mockImplementation(async () => new Response(null, { status }));
}

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  clearDeviceAccount();
  shell?.remove();
  shell = undefined;
});

function sentBody(call = 0): Record<string, unknown> {
  const init = fetchMock.mock.calls[call][1] as RequestInit;
  return JSON.parse(init.body as string);
}

describe("sitePageUrl", () => {
  test.each([
    ["en", "changelog", "https://mirolune.app/changelog/"],
    ["ja", "changelog", "https://mirolune.app/ja/changelog/"],
    ["zh_TW", "changelog", "https://mirolune.app/zh-tw/changelog/"],
    ["xx", "changelog", "https://mirolune.app/changelog/"],
  ])("%s %s → %s", (language, page, url) => {
    expect(sitePageUrl(language, page)).toBe(url);
  });
});

describe("submitFeedback", () => {
  test("posts the trimmed message with the session's cookie; the website sends no device credential", async () => {
    storeDeviceCredential({ deviceId: "d1", deviceSecret: "s1" });
    answerWith(204);
    await submitFeedback("feature", "  more fonts \n");
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("https://api.mirolune.app/v1/feedback");
    expect(init.credentials).toBe("include");
    expect(new Headers(init.headers).get("Content-Type")).toBe("application/json");
    expect(sentBody()).toEqual({ category: "feature", message: "more fonts" });
  });

  test("the desktop program adds its stored device credential", async () => {
    shell = installFakeShell(() => null);
    storeDeviceCredential({ deviceId: "d1", deviceSecret: "s1" });
    answerWith(200);
    await submitFeedback("bug", "crash");
    expect(sentBody()).toEqual({ category: "bug", message: "crash", deviceId: "d1", deviceSecret: "s1" });
  });

  test.each([
    [429, FeedbackRateLimitError, "feedback rate limited"],
    [500, Error, "feedback submit failed: 500"],
    [302, Error, "feedback submit failed: 302"],
  ])("status %i rejects", async (status, type, message) => {
    answerWith(status);
    const failure = submitFeedback("other", "x");
    await expect(failure).rejects.toBeInstanceOf(type);
    await expect(failure).rejects.toThrow(message);
  });
});

function renderForm(onClose = () => {}) {
  render(
    <LanguageProvider>
      <FeedbackModal open onClose={onClose} />
    </LanguageProvider>,
  );
  return {
    textarea: screen.getByPlaceholderText("Tell us what's on your mind...") as HTMLTextAreaElement,
    submit: screen.getByText("Submit").closest("button") as HTMLButtonElement,
  };
}

describe("FeedbackModal", () => {
  test("a blank message cannot be sent; 2000 characters can, and the box takes no more", async () => {
    answerWith(201);
    const onClose = vi.fn();
    const { textarea, submit } = renderForm(onClose);
    fireEvent.change(textarea, { target: { value: "   \n  " } });
    expect(submit.disabled).toBe(true);
    expect(textarea.maxLength).toBe(2000);
    const long = "a".repeat(2000);
    fireEvent.change(textarea, { target: { value: long } });
    fireEvent.click(submit);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sentBody().message).toBe(long);
    expect(useToastStore.getState().toasts.map((t) => t.messageKey)).toEqual(["feedback.success"]);
  });

  test.each([
    [429, "feedback.rateLimited"],
    [503, "feedback.error"],
  ])("status %i shows %s and keeps the text", async (status, key) => {
    answerWith(status);
    const onClose = vi.fn();
    const { textarea, submit } = renderForm(onClose);
    fireEvent.change(textarea, { target: { value: "please add lyrics import" } });
    fireEvent.click(submit);
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.messageKey)).toEqual([key]));
    expect(onClose).not.toHaveBeenCalled();
    expect(textarea.value).toBe("please add lyrics import");
    expect(submit.disabled).toBe(false);
  });
});

function ShowAuthView() {
  const { view } = useAuthModal();
  return <output data-auth-view={view ?? ""} />;
}

function renderMenu(): void {
  render(
    <LanguageProvider>
      <AuthModalProvider>
        <SessionProvider>
          <HeaderMenu />
          <ShowAuthView />
        </SessionProvider>
      </AuthModalProvider>
    </LanguageProvider>,
  );
}

describe("HeaderMenu feedback entry", () => {
  beforeEach(() => {
    // A page that last had no session asks the service nothing.
    localStorage.setItem(HAD_SESSION_KEY, "0");
  });

  test.each([
    ["website without a session", false, false, "sign-in"],
    ["desktop without a linked account", true, false, "device-pairing"],
    ["desktop with a linked account and credential", true, true, ""],
  ])("%s", async (_name, desktop, linked, view) => {
    if (desktop) shell = installFakeShell(() => null);
    if (linked) {
      storeDeviceCredential({ deviceId: "d1", deviceSecret: "s1" });
      act(() => storeDeviceAccount("user-1", "a@example.com"));
    }
    renderMenu();
    fireEvent.click(screen.getByLabelText("Menu"));
    fireEvent.click(screen.getByText("Feedback"));
    expect(document.querySelector("[data-auth-view]")?.getAttribute("data-auth-view")).toBe(view);
    expect(screen.queryByText("Send feedback") !== null).toBe(view === "");
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
