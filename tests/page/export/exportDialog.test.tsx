// The export dialog while an export runs: the header button shows the progress, the choices are locked,
// the dialog stays open, and the cancel button asks once.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, test } from "vitest";
import { ExportButton } from "../../../page/export/dialog/ExportButton";
import { useExportStore } from "../../../page/export/exportStore";
import { SessionProvider } from "../../../page/frame/account/providers";
import { LanguageProvider } from "../../../page/frame/i18n/LanguageProvider";

beforeEach(() => {
  localStorage.setItem("mirolune-lang", "en");
  localStorage.setItem("mirolune-had-session", "0");
  useExportStore.setState({ isExporting: false, isCancelling: false, progress: 0, hasError: false });
});

function renderButton() {
  return render(
    <LanguageProvider>
      <SessionProvider>
        <ExportButton />
      </SessionProvider>
    </LanguageProvider>,
  );
}

test("during an export: progress in the header, locked choices, no dismissal, one cancel", () => {
  renderButton();
  const header = screen.getByRole("button", { name: /Export/ });
  expect(header.textContent).toBe("Export");
  fireEvent.click(header);
  act(() => {
    useExportStore.getState().begin();
    useExportStore.getState().setProgress(42);
  });
  expect(document.querySelector('[data-export="header-button"]')?.textContent).toBe("Exporting 42%");
  expect((document.querySelector('[data-export="header-progress"]') as HTMLElement).style.width).toBe("42%");
  const modal = () => document.querySelector('[data-export="modal"]');
  expect(modal()).not.toBeNull();
  expect((document.querySelector('[data-export="filename"]') as HTMLInputElement).disabled).toBe(true);
  expect((document.querySelector('[data-export="resolution"]') as HTMLSelectElement).disabled).toBe(true);
  expect(document.querySelector('[role="radiogroup"]')?.getAttribute("aria-disabled")).toBe("true");
  expect(document.querySelector('[data-export="percent"]')?.textContent).toBe("42%");
  // No close button and Escape does nothing while the export runs.
  expect(screen.queryByRole("button", { name: "Close" })).toBeNull();
  fireEvent.keyDown(document, { key: "Escape" });
  expect(modal()).not.toBeNull();

  const cancel = document.querySelector('[data-export="cancel"]') as HTMLButtonElement;
  expect(cancel.textContent).toBe("Cancel Export");
  fireEvent.click(cancel);
  expect(useExportStore.getState().isCancelled()).toBe(true);
  const cancelling = document.querySelector('[data-export="cancel"]') as HTMLButtonElement;
  expect(cancelling.textContent).toBe("Cancelling...");
  expect(cancelling.disabled).toBe(true);

  act(() => useExportStore.getState().finish());
  expect(document.querySelector('[data-export="header-button"]')?.textContent).toBe("Export");
  expect((document.querySelector('[data-export="filename"]') as HTMLInputElement).disabled).toBe(false);
});

test("a failed export shows the panel's error line; the output row resets to none", () => {
  useExportStore.setState({ hasError: true, outputDir: "/home/u/videos" });
  renderButton();
  fireEvent.click(screen.getByRole("button", { name: /Export/ }));
  expect(document.querySelector('[data-export="error"]')?.textContent).toBe(
    "Video export failed. Please try again or choose a lower resolution.",
  );
  expect(document.querySelector('[data-export="output-dir"]')?.getAttribute("title")).toBe("/home/u/videos");
  fireEvent.click(document.querySelector('[data-export="output-reset"]') as HTMLElement);
  expect(document.querySelector('[data-export="output-none"]')?.textContent).toBe(
    "Not set yet — pick a folder on your next save",
  );
  expect(useExportStore.getState().outputDir).toBeNull();
});
