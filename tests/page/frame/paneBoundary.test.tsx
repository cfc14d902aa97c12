// A drawing fault in one part of the editor stays in that part: the other panes keep working and the
// project can still be saved; the failed part comes back when asked to try again.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { LanguageProvider } from "../../../page/frame/i18n/LanguageProvider";
import { EditorPage } from "../../../page/frame/layout/EditorPage";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { Modal } from "../../../page/frame/widgets/Modal";
import { useToastStore } from "../../../page/frame/widgets/toast";
import { AccountProviders } from "./account/harness";

// The part that throws while it draws, by its pane name.
const fault = vi.hoisted(() => ({ part: null as string | null }));
function failingIn<T extends (props: never) => unknown>(part: string, real: T): T {
  return ((props: never) => {
    if (fault.part === part) throw new RangeError("Invalid array length");
    return real(props);
  }) as T;
}
vi.mock("../../../page/editor/lyrics/panel/LyricsInput", async (real) => {
  const m = await real<typeof import("../../../page/editor/lyrics/panel/LyricsInput")>();
  return { ...m, LyricsInput: failingIn("lyrics", m.LyricsInput) };
});
vi.mock("../../../page/render/preview/KaraokePreview", async (real) => {
  const m = await real<typeof import("../../../page/render/preview/KaraokePreview")>();
  return { ...m, KaraokePreview: failingIn("preview", m.KaraokePreview) };
});
vi.mock("../../../page/render/style/StyleConfigurator", async (real) => {
  const m = await real<typeof import("../../../page/render/style/StyleConfigurator")>();
  return { ...m, StyleConfigurator: failingIn("style", m.StyleConfigurator) };
});
vi.mock("../../../page/editor/timeline/Timeline", async (real) => {
  const m = await real<typeof import("../../../page/editor/timeline/Timeline")>();
  return { ...m, Timeline: failingIn("timeline", m.Timeline) };
});
vi.mock("../../../page/export/dialog/ExportButton", async (real) => {
  const m = await real<typeof import("../../../page/export/dialog/ExportButton")>();
  return { ...m, ExportButton: failingIn("export", m.ExportButton) };
});

beforeEach(() => {
  useToastStore.setState({ toasts: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
  URL.createObjectURL = vi.fn(() => "blob:project");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
});
afterEach(() => {
  fault.part = null;
  vi.restoreAllMocks();
});

function Broken(): never {
  throw new TypeError("no such field");
}

const noticeOf = (part: string) => document.querySelector(`[data-pane-error="${part}"]`);
const notices = () =>
  [...document.querySelectorAll("[data-pane-error]")].map((n) => n.getAttribute("data-pane-error"));

describe("a part that throws while drawing", () => {
  test.each(["lyrics", "preview", "style", "timeline", "export"])(
    "%s: shows its notice, the rest works, the project saves, and trying again brings it back",
    async (part) => {
      fault.part = part;
      render(
        <LanguageProvider>
          <AccountProviders>
            <EditorPage />
          </AccountProviders>
        </LanguageProvider>,
      );
      expect(notices()).toEqual([part]);
      expect(console.error).toHaveBeenCalledWith(
        `the ${part} part of the editor failed to draw:`,
        expect.any(RangeError),
        expect.any(String),
      );
      // the other panes still answer the store
      act(() => useProjectStore.getState().setLyricsInput("still here"));
      if (part !== "lyrics")
        expect((document.querySelector('[data-pane="lyrics"] textarea') as HTMLTextAreaElement).value).toBe(
          "still here",
        );
      fireEvent.click(document.querySelector('[data-header-menu="button"]') as HTMLElement);
      fireEvent.click(document.querySelector('[data-project="save"]') as HTMLElement);
      return Promise.resolve().then(() => {
        expect(useToastStore.getState().toasts.map((t) => t.messageKey)).toEqual(["project.saveSuccess"]);
        fault.part = null;
        const notice = noticeOf(part) as HTMLElement;
        fireEvent.click(
          notice.tagName === "BUTTON" ? notice : (notice.querySelector("button") as HTMLElement),
        );
        expect(notices()).toEqual([]);
      });
    },
  );

  test("a dialog whose contents throw keeps its title and close button", () => {
    const onClose = vi.fn();
    render(
      <LanguageProvider>
        <Modal open onClose={onClose} titleKey="header.newProject" footer={<button type="button">ok</button>}>
          <Broken />
        </Modal>
      </LanguageProvider>,
    );
    expect(notices()).toEqual(["dialog"]);
    expect(screen.getByRole("alert").textContent).toContain("This part of the editor could not be shown.");
    fireEvent.click(screen.getByLabelText("Close"));
    expect(onClose).toHaveBeenCalledOnce();
  });
});
