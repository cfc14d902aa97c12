import { act, fireEvent, render } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { LanguageProvider } from "../../../page/frame/i18n/LanguageProvider";
import { EditorPage } from "../../../page/frame/layout/EditorPage";
import { LEFT_PANE, readPaneSize, TIMELINE_PANE, writePaneSize } from "../../../page/frame/layout/paneSizes";
import { siteHomePath } from "../../../page/frame/layout/siteLanguages";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import { AccountProviders } from "./account/harness";

describe("stored pane sizes", () => {
  test.each([
    ["nothing stored", null, 400],
    ["empty", "", 400],
    ["a number", "640", 640],
    ["not a number", "abc", 400],
    ["below the bound", "5", 350],
    ["above the bound", "2000", 1000],
    ["trailing text", "450px", 450],
    ["negative", "-30", 350],
  ])("left pane, %s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("mirolune-layout-left", stored);
    expect(readPaneSize(LEFT_PANE)).toBe(expected);
  });

  test("the timeline has its own bounds and sizes are written clamped", () => {
    localStorage.setItem("mirolune-layout-timeline", "100");
    expect(readPaneSize(TIMELINE_PANE)).toBe(120);
    writePaneSize(TIMELINE_PANE, 5000);
    expect(localStorage.getItem("mirolune-layout-timeline")).toBe("1000");
    writePaneSize(LEFT_PANE, 12.6);
    expect(localStorage.getItem("mirolune-layout-left")).toBe("350");
  });
});

describe("editor panes", () => {
  function mount() {
    const view = render(
      <LanguageProvider>
        <AccountProviders>
          <EditorPage />
        </AccountProviders>
      </LanguageProvider>,
    );
    const pane = (name: string) => view.container.querySelector(`[data-pane="${name}"]`) as HTMLElement;
    const handles = view.container.querySelectorAll<HTMLElement>("[data-resize-handle]");
    return { pane, handles, unmount: view.unmount };
  }

  test("a first start gives 400 px side panes and a 500 px timeline", () => {
    const { pane } = mount();
    expect(pane("lyrics").style.width).toBe("400px");
    expect(pane("style").style.width).toBe("400px");
    expect(pane("timeline").style.height).toBe("500px");
  });

  test("dragging the handles clamps the sizes and stores the last one on release", () => {
    window.innerWidth = 1440;
    window.innerHeight = 1200;
    const { pane, handles } = mount();
    const [left, right, timeline] = handles;

    fireEvent.mouseDown(left, { clientX: 400 });
    expect(left.dataset.active).toBe("true");
    fireEvent.mouseMove(window, { clientX: 0 });
    expect(pane("lyrics").style.width).toBe("350px");
    fireEvent.mouseMove(window, { clientX: 1200 });
    expect(pane("lyrics").style.width).toBe("1000px");
    expect(localStorage.getItem("mirolune-layout-left")).toBeNull();
    fireEvent.mouseUp(window);
    expect(localStorage.getItem("mirolune-layout-left")).toBe("1000");
    expect(left.dataset.active).toBeUndefined();

    fireEvent.mouseDown(right, { clientX: 1040 });
    fireEvent.mouseMove(window, { clientX: 940 });
    fireEvent.mouseUp(window);
    expect(pane("style").style.width).toBe("500px");
    expect(localStorage.getItem("mirolune-layout-right")).toBe("500");

    fireEvent.mouseDown(timeline, { clientY: 400 });
    fireEvent.mouseMove(window, { clientY: 0 });
    expect(pane("timeline").style.height).toBe("1000px");
    fireEvent.mouseMove(window, { clientY: 1200 });
    fireEvent.mouseUp(window);
    expect(pane("timeline").style.height).toBe("120px");
    expect(localStorage.getItem("mirolune-layout-timeline")).toBe("120");

    // Moves after the release change nothing.
    fireEvent.mouseMove(window, { clientX: 600, clientY: 600 });
    expect(pane("lyrics").style.width).toBe("1000px");
  });

  test("a press and release without moving stores the unchanged size", () => {
    localStorage.setItem("mirolune-layout-right", "720");
    const { handles } = mount();
    fireEvent.mouseDown(handles[1], { clientX: 700 });
    fireEvent.mouseUp(window);
    expect(localStorage.getItem("mirolune-layout-right")).toBe("720");
  });

  test("undo is disabled in a fresh project and enabled after the first editing step", () => {
    const fresh = useProjectStore.getState();
    mount();
    const buttons = () =>
      ([...document.querySelectorAll("header button")] as HTMLButtonElement[]).filter((b) =>
        /^(Undo|Redo) \(/.test(b.title),
      );
    expect(buttons().map((b) => [b.textContent, b.title, b.disabled])).toEqual([
      ["Undo", "Undo (Ctrl+Z)", true],
      ["Redo", "Redo (Ctrl+Y)", true],
    ]);
    act(() => fresh.pushHistory(fresh.lines, 0, 0));
    expect(buttons().map((b) => b.disabled)).toEqual([false, true]);
    fireEvent.click(buttons()[0]);
    expect(buttons().map((b) => b.disabled)).toEqual([true, false]);
    act(() => useProjectStore.setState({ undoStack: [], redoStack: [] }));
  });

  test("the undo and redo keys work only while the editor is mounted", () => {
    const fresh = useProjectStore.getState();
    fresh.pushHistory(fresh.lines, 0, 0);
    const press = (key: string) =>
      act(() => {
        window.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, cancelable: true }));
      });
    const depths = () => [
      useProjectStore.getState().undoStack.length,
      useProjectStore.getState().redoStack.length,
    ];

    press("z");
    expect(depths()).toEqual([1, 0]);
    const { unmount } = mount();
    press("z");
    expect(depths()).toEqual([0, 1]);
    unmount();
    press("y");
    expect(depths()).toEqual([0, 1]);
    act(() => useProjectStore.setState({ undoStack: [], redoStack: [] }));
  });
});

test.each([
  ["en", "/"],
  ["ja", "/ja/"],
  ["zh_TW", "/zh-tw/"],
  ["pt_BR", "/pt-br/"],
  ["fr", "/"],
])("siteHomePath(%s) is %s", (language, path) => {
  expect(siteHomePath(language)).toBe(path);
});
