// The style panel against the real project store: each control writes the field its rule gives.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { StyleConfigurator } from "../../../../page/render/style/StyleConfigurator";

const style = () => useProjectStore.getState().styleConfig;

function open(tab: string) {
  fireEvent.click(screen.getByRole("tab", { name: tab }));
  return within(screen.getByRole("tabpanel"));
}

beforeEach(() => {
  useProjectStore.getState().resetStyleConfig();
  useProjectStore.setState({ mediaType: null });
  render(
    <LanguageProvider>
      <StyleConfigurator />
    </LanguageProvider>,
  );
});

describe("typed values", () => {
  test.each([
    ["Effects", "Exit Fade (%)", "150", "exitFadePercent", 100],
    ["Effects", "Exit Fade (%)", "abc", "exitFadePercent", 0],
    ["Effects", "Hold Previous Line (%)", "55", "exitHandoverPercent", 55],
    ["Effects", "Countdown Duration (s)", "12", "countdownDuration", 12],
  ] as const)("%s / %s: %j stores %d", (tab, label, text, field, stored) => {
    const panel = open(tab);
    const input = panel.getByLabelText(label) as HTMLInputElement;
    // A number input hands an unreadable text over as empty, as the browser does.
    fireEvent.change(input, { target: { value: text === "abc" ? "" : text } });
    expect(style()[field]).toBe(stored);
  });

  test.each([
    ["Basic", "Visible lines", "7.6", "scrollVisibleLines", 8],
    ["Basic", "Visible lines", "40", "scrollVisibleLines", 15],
    ["Intro", "Title Size", "10", "introTitleSize", 24],
    ["Intro", "Title Size", "200", "introTitleSize", 160],
    ["Intro", "Duration (s)", "-4", "introDuration", 0],
    ["Text", "Font Size (px)", "64", "fontSize", 64],
  ] as const)("%s / %s (drag-or-type): %j stores %d", (tab, label, text, field, stored) => {
    act(() => useProjectStore.getState().updateStyleConfig({ layoutMode: "scroll" }));
    const panel = open(tab);
    const input = panel.getByLabelText(label);
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: text } });
    expect(style()[field]).toBe(stored);
  });
});

test("a shadow stored as rgba(0, 0, 0, 0.85) shows 85 % and moving it to 40 keeps the colour", () => {
  act(() => useProjectStore.getState().updateStyleConfig({ shadowColor: "rgba(0, 0, 0, 0.85)" }));
  const active = within(open("Text").getByText("Active Line Style").parentElement as HTMLElement);
  const transparency = active.getByLabelText("Transparency") as HTMLInputElement;
  expect(transparency.value).toBe("85");
  expect(active.getByText("Transparency: 85%")).toBeTruthy();
  fireEvent.change(transparency, { target: { value: "40" } });
  expect(style().shadowColor).toBe("rgba(0, 0, 0, 0.4)");
  expect(style().idleShadowColor).toBe("rgba(0, 0, 0, 1)");
});

test("presets: switching set tabs leaves the style alone; an applied palette is highlighted", () => {
  const panel = open("Text");
  const before = style();
  fireEvent.click(panel.getByRole("button", { name: "Mono" }));
  expect(style()).toBe(before);
  const silver = panel.getByRole("button", { name: /Silver/ });
  expect(silver.getAttribute("aria-pressed")).toBe("false");
  fireEvent.click(silver);
  expect(style()).toMatchObject({ fillColor: "#d4d4d8", activeColor: "#ffffff", strokeColor: "#000000" });
  expect(silver.getAttribute("aria-pressed")).toBe("true");
  fireEvent.click(panel.getByRole("button", { name: "Neon" }));
  fireEvent.click(panel.getByRole("button", { name: "Mono" }));
  expect(panel.getByRole("button", { name: /Silver/ }).getAttribute("aria-pressed")).toBe("true");
});

test("the background list offers the video only with a video master", () => {
  const kinds = () =>
    Array.from(open("Basic").getByLabelText("Background Source").querySelectorAll("option"), (o) => o.value);
  expect(kinds()).toEqual(["color", "image", "visuals"]);
  act(() => useProjectStore.setState({ mediaType: "video" }));
  expect(kinds()).toEqual(["color", "video", "image", "visuals"]);
});

test("choosing the same background file twice applies it both times", () => {
  const urls = ["blob:one", "blob:two"];
  vi.spyOn(URL, "createObjectURL").mockImplementation(() => urls.shift() ?? "blob:none");
  act(() => useProjectStore.getState().updateStyleConfig({ bgType: "image" }));
  const input = open("Basic").getByTestId("bg-image-input") as HTMLInputElement;
  const file = new File(["x"], "sky.png", { type: "image/png" });
  for (const expected of ["blob:one", "blob:two"]) {
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    fireEvent.change(input);
    expect(style()).toMatchObject({ bgType: "image", bgImage: expected, bgImageName: "sky.png" });
    expect(input.value).toBe("");
  }
});

test("the verse-break control is disabled on the first line and toggles the current one", () => {
  act(() => {
    useProjectStore.getState().setLyricsInput("one\ntwo\nthree");
    useProjectStore.setState({ currentLineIndex: 0 });
  });
  const first = open("Effects").getByRole("button", { name: /Verse break — line 1/ });
  expect((first as HTMLButtonElement).disabled).toBe(true);
  act(() => useProjectStore.setState({ currentLineIndex: 2 }));
  const third = screen.getByRole("button", { name: /Verse break — line 3/ });
  fireEvent.click(third);
  expect(useProjectStore.getState().lines[2].isVerseStart).toBe(true);
  expect(third.getAttribute("aria-pressed")).toBe("true");
});

test.each([
  ["Title Color", "introTitleColor"],
  ["Composer Color", "introSubColor"],
] as const)(
  "%s shows the palette colour until set; its label text points at the colour, the reset button empties it",
  (label, field) => {
    const panel = open("Intro");
    const input = panel.getByLabelText(label) as HTMLInputElement;
    expect(input.type).toBe("color");
    expect(panel.queryAllByRole("button", { name: "Reset to palette color" })).toHaveLength(0);
    fireEvent.input(input, { target: { value: "#ff0000" } });
    expect(style()[field]).toBe("#ff0000");
    // A press on the label's text is a press on the colour input, never on the reset button beside it.
    const activated = vi.fn();
    input.addEventListener("click", activated);
    fireEvent.click(panel.getByText(label));
    expect(activated).toHaveBeenCalledTimes(1);
    expect(style()[field]).toBe("#ff0000");
    fireEvent.click(panel.getByRole("button", { name: "Reset to palette color" }));
    expect(style()[field]).toBe("");
  },
);
