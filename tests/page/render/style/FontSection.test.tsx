// The font section's rules over the custom-font hook: a removed font in use falls back to "system-ui",
// another removal or a refused one leaves the style alone, and a finished import selects the new font.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import type { CustomFont } from "../../../../page/render/fonts";
import { StyleConfigurator } from "../../../../page/render/style/StyleConfigurator";

const fonts: CustomFont[] = [
  { id: "a.ttf", family: "MiroLuneCustom-a", displayName: "Font A" },
  { id: "b.ttf", family: "MiroLuneCustom-b", displayName: "Font B" },
];
let hostRefuses = false;

vi.mock("../../../../page/render/fonts", async (original) => ({
  ...(await original<object>()),
  useCustomFonts: () => ({
    fonts,
    importing: false,
    importFont: async () => fonts[1],
    selectFont: async () => {},
    // As the hook does: it answers whether the host removed the file.
    removeFont: async () => !hostRefuses,
  }),
  FontPicker: ({ onDelete }: { onDelete: (font: CustomFont) => void }) => (
    <div>
      {fonts.map((font) => (
        <button key={font.id} type="button" onClick={() => onDelete(font)}>
          {`remove ${font.displayName}`}
        </button>
      ))}
    </div>
  ),
}));
vi.mock("../../../../page/frame/bridge", async (original) => ({
  ...(await original<object>()),
  isDesktop: () => true,
}));

const family = () => useProjectStore.getState().styleConfig.fontFamily;

beforeEach(() => {
  hostRefuses = false;
  useProjectStore.getState().resetStyleConfig();
  useProjectStore.getState().updateStyleConfig({ fontFamily: "MiroLuneCustom-a" });
  render(
    <LanguageProvider>
      <StyleConfigurator />
    </LanguageProvider>,
  );
  fireEvent.click(screen.getByRole("tab", { name: "Text" }));
});

test.each([
  ["removing the font in use returns to system-ui", "remove Font A", false, "system-ui"],
  ["removing another font leaves the style alone", "remove Font B", false, "MiroLuneCustom-a"],
  ["a removal the host refuses leaves the style alone", "remove Font A", true, "MiroLuneCustom-a"],
])("%s", async (_name, button, refuses, expected) => {
  hostRefuses = refuses;
  await act(async () => fireEvent.click(screen.getByRole("button", { name: button })));
  expect(family()).toBe(expected);
});

test("a finished import selects the imported font", async () => {
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Upload Font" })));
  expect(family()).toBe("MiroLuneCustom-b");
});
