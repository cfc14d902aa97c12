import { fireEvent, render, screen } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { BilingualSubtitlePicker } from "../../../../page/media/subtitles/BilingualSubtitlePicker";

function open() {
  const onPick = vi.fn();
  const onCancel = vi.fn();
  render(
    <LanguageProvider>
      <BilingualSubtitlePicker
        sampleNative="君が好き"
        sampleLatin="kimi ga suki"
        onPick={onPick}
        onCancel={onCancel}
      />
    </LanguageProvider>,
  );
  return { onPick, onCancel };
}

test("each choice names its side with its sample and picks it", () => {
  const { onPick, onCancel } = open();
  expect(screen.getByRole("dialog", { name: "Bilingual subtitle detected" })).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: /Sync the native-script language\s*君が好き/ }));
  fireEvent.click(screen.getByRole("button", { name: /Sync the romaji \/ latin language\s*kimi ga suki/ }));
  expect(onPick.mock.calls).toEqual([["cjk"], ["latin"]]);
  expect(onCancel).not.toHaveBeenCalled();
});

test("a press outside the box, Escape or the Cancel button cancels; a press inside does not", () => {
  const { onCancel } = open();
  fireEvent.pointerDown(screen.getByText(/Choose the language/));
  expect(onCancel).not.toHaveBeenCalled();
  fireEvent.pointerDown(document.body);
  fireEvent.keyDown(document, { key: "Escape" });
  const close = screen.getByRole("button", { name: "Cancel" });
  expect(close.title).toBe("Cancel");
  fireEvent.click(close);
  expect(onCancel).toHaveBeenCalledTimes(3);
});
