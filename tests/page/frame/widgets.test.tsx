import { act, fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { PORTAL_ELEMENT_ID } from "react-joyride";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { LanguageProvider } from "../../../page/frame/i18n/LanguageProvider";
import { Modal } from "../../../page/frame/widgets/Modal";
import { ScrubInput } from "../../../page/frame/widgets/ScrubInput";
import { scrubValue, snapToStep } from "../../../page/frame/widgets/scrub";
import { isEditableTarget, useSelectionGuard } from "../../../page/frame/widgets/selectionGuard";
import { ToastStack } from "../../../page/frame/widgets/ToastStack";
import { InfoButton } from "../../../page/frame/widgets/Tooltip";
import { showToast, useToastStore } from "../../../page/frame/widgets/toast";
import { useDismiss } from "../../../page/frame/widgets/useDismiss";

function Harness({
  initial,
  step,
  onValue,
}: {
  initial: number;
  step: number;
  onValue: (v: number) => void;
}) {
  const [value, setValue] = useState(initial);
  return (
    <ScrubInput
      value={value}
      step={step}
      max={10}
      onChange={(v) => {
        setValue(v);
        onValue(v);
      }}
    />
  );
}

function Host({ dismissable = true, onClose }: { dismissable?: boolean; onClose: () => void }) {
  return (
    <LanguageProvider>
      <button type="button">outside</button>
      <Modal open onClose={onClose} titleKey="about.modalTitle" dismissable={dismissable}>
        <input aria-label="field" />
        <div data-floating-ui-portal="">
          <span>floating</span>
        </div>
      </Modal>
    </LanguageProvider>
  );
}

function Toggle() {
  const [open, setOpen] = useState(false);
  return (
    <LanguageProvider>
      <button type="button" onClick={() => setOpen(true)}>
        open
      </button>
      <Modal open={open} onClose={() => setOpen(false)} titleKey="about.modalTitle" />
    </LanguageProvider>
  );
}

function Popover({ enabled, onDismiss }: { enabled: boolean; onDismiss: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, { enabled, onDismiss });
  return <div ref={ref}>popover</div>;
}

function Guarded() {
  useSelectionGuard();
  return <textarea aria-label="lyrics" />;
}

describe("toasts", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useToastStore.setState({ toasts: [] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  test("three toasts get consecutive ids and each leaves 4000 ms after its own arrival", () => {
    showToast("info", "common.save");
    vi.advanceTimersByTime(1000);
    showToast("info", "common.save");
    vi.advanceTimersByTime(1000);
    showToast("error", "feedback.error", "HTTP 500");
    const ids = useToastStore.getState().toasts.map((t) => t.id);
    expect(ids).toEqual([ids[0], ids[0] + 1, ids[0] + 2]);

    vi.advanceTimersByTime(1999);
    expect(useToastStore.getState().toasts).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(useToastStore.getState().toasts.map((t) => t.id)).toEqual([ids[1], ids[2]]);
    vi.advanceTimersByTime(1000);
    expect(useToastStore.getState().toasts.map((t) => t.id)).toEqual([ids[2]]);
    vi.advanceTimersByTime(1000);
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  test("a toast closed by hand leaves the others alone when its timer fires", () => {
    showToast("info", "common.save");
    showToast("success", "common.close");
    const [first, second] = useToastStore.getState().toasts;
    useToastStore.getState().dismissToast(first.id);
    const afterDismiss = useToastStore.getState();
    vi.advanceTimersByTime(3999);
    expect(useToastStore.getState()).toBe(afterDismiss);
    expect(useToastStore.getState().toasts.map((t) => t.id)).toEqual([second.id]);
  });

  test("the stack shows message, detail only when not empty, and closes a toast by its cross", () => {
    render(
      <LanguageProvider>
        <ToastStack />
      </LanguageProvider>,
    );
    expect(document.querySelector('[role="status"]')).toBeNull();
    act(() => {
      showToast("success", "feedback.success", "");
      showToast("error", "export.savedTo", "/tmp/out.mp4");
    });
    const cards = screen.getAllByRole("status");
    expect(cards.map((c) => c.textContent)).toEqual(["Thanks for your feedback!", "Saved to/tmp/out.mp4"]);
    expect(cards[0].querySelectorAll("p")).toHaveLength(1);
    fireEvent.click(screen.getAllByLabelText("Dismiss")[0]);
    expect(screen.getAllByRole("status")).toHaveLength(1);
  });
});

describe("scrub arithmetic", () => {
  const rule = { step: 0.1, pxPerStep: 4, min: Number.NEGATIVE_INFINITY, max: Number.POSITIVE_INFINITY };
  test.each([
    ["9 px right", 1, 9, rule, 1.2],
    ["10 px right rounds half up", 1, 10, rule, 1.3],
    ["10 px left rounds half toward +inf", 1, -10, rule, 0.8],
    ["clamped to max", 1, 400, { ...rule, max: 2 }, 2],
    ["clamped to min", 1, -400, { ...rule, min: 0 }, 0],
    ["integer step", 10, 13, { ...rule, step: 1 }, 13],
  ])("%s", (_name, start, dx, options, expected) => {
    expect(scrubValue(start, dx, options)).toBe(expected);
  });

  test.each([
    [0.30000000000000004, 0.1, 0.3],
    [7.33, 0.5, 7.5],
    [7.33, 0, 7.33],
    [7.33, -1, 7.33],
  ])("snapToStep(%s, %s) is %s", (value, step, expected) => {
    expect(snapToStep(value, step)).toBe(expected);
  });
});

describe("ScrubInput", () => {
  // The test DOM has no PointerEvent; a mouse event with a pointer id carries what the field reads.
  if (typeof window.PointerEvent === "undefined") {
    class TestPointerEvent extends MouseEvent {
      pointerId: number;
      constructor(type: string, init: PointerEventInit = {}) {
        super(type, init);
        this.pointerId = init.pointerId ?? 0;
      }
    }
    window.PointerEvent = TestPointerEvent as unknown as typeof PointerEvent;
  }

  test("dragging past 3 px changes by steps; a small drag changes nothing", () => {
    const onValue = vi.fn();
    render(<Harness initial={1} step={0.1} onValue={onValue} />);
    const input = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.pointerDown(input, { clientX: 100, pointerId: 1 });
    fireEvent.pointerMove(input, { clientX: 102, pointerId: 1 });
    expect(onValue).not.toHaveBeenCalled();
    fireEvent.pointerMove(input, { clientX: 109, pointerId: 1 });
    expect(onValue).toHaveBeenLastCalledWith(1.2);
    fireEvent.pointerMove(input, { clientX: 110, pointerId: 1 });
    expect(onValue).toHaveBeenLastCalledWith(1.3);
    fireEvent.pointerUp(input, { pointerId: 1 });
    expect(input.value).toBe("1.3");
  });

  test("typed values are clamped but not snapped to the step, and blur shows the value again", () => {
    const onValue = vi.fn();
    render(<Harness initial={1} step={0.5} onValue={onValue} />);
    const input = screen.getByRole("textbox") as HTMLInputElement;
    fireEvent.focus(input);
    fireEvent.change(input, { target: { value: "7.33" } });
    expect(onValue).toHaveBeenLastCalledWith(7.33);
    fireEvent.change(input, { target: { value: "7." } });
    expect(input.value).toBe("7.");
    fireEvent.change(input, { target: { value: "abc" } });
    expect(onValue).toHaveBeenCalledTimes(2);
    fireEvent.change(input, { target: { value: "25" } });
    expect(onValue).toHaveBeenLastCalledWith(10);
    fireEvent.blur(input);
    expect(input.value).toBe("10");
  });
});

describe("modal and dismissal", () => {
  test("Escape while typing in a field closes a dismissable modal, and so does a press outside", () => {
    const onClose = vi.fn();
    render(<Host onClose={onClose} />);
    const field = screen.getByLabelText("field");
    field.focus();
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(onClose).toHaveBeenCalledTimes(2);
    fireEvent.pointerDown(field);
    expect(onClose).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("dialog").getAttribute("aria-modal")).toBe("true");
    expect(screen.getByLabelText("Close").textContent).toBe("×");
  });

  test("an undismissable modal has no close button and ignores Escape and outside presses", () => {
    const onClose = vi.fn();
    render(<Host dismissable={false} onClose={onClose} />);
    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.queryByLabelText("Close")).toBeNull();
  });

  test("the modal focuses its panel and gives focus back when it closes", () => {
    render(<Toggle />);
    const opener = screen.getByText("open");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByRole("dialog"));
    fireEvent.click(screen.getByLabelText("Close"));
    expect(document.activeElement).toBe(opener);
  });

  test("presses in a tooltip of the modal or in a second modal do not dismiss the first", async () => {
    const onFirst = vi.fn();
    const onSecond = vi.fn();
    render(
      <LanguageProvider>
        <Modal open onClose={onFirst} titleKey="about.modalTitle">
          <InfoButton>Explains the setting</InfoButton>
        </Modal>
        <Modal open onClose={onSecond} titleKey="feedback.modalTitle">
          <button type="button">inside second</button>
        </Modal>
      </LanguageProvider>,
    );
    await act(async () => {
      fireEvent.focus(screen.getByRole("button", { name: "" }));
    });
    fireEvent.pointerDown(await screen.findByText("Explains the setting"));
    fireEvent.pointerDown(screen.getByText("inside second"));
    expect(onFirst).not.toHaveBeenCalled();
    expect(onSecond).not.toHaveBeenCalled();
    fireEvent.pointerDown(document.body);
    expect([onFirst.mock.calls.length, onSecond.mock.calls.length]).toEqual([1, 1]);
  });

  test("a press in the guided tour's layer does not dismiss the dialog under it", () => {
    const onClose = vi.fn();
    render(<Host onClose={onClose} />);
    // The tour puts its overlay and card into a layer of its own, appended to the body.
    const layer = document.createElement("div");
    layer.id = PORTAL_ELEMENT_ID;
    const skip = document.createElement("button");
    layer.append(skip);
    document.body.append(layer);
    fireEvent.pointerDown(skip);
    fireEvent.pointerDown(layer);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(onClose).toHaveBeenCalledTimes(1);
    layer.remove();
  });

  test("useDismiss stops listening when disabled", () => {
    const onDismiss = vi.fn();
    const { rerender } = render(<Popover enabled onDismiss={onDismiss} />);
    fireEvent.pointerDown(document.body);
    expect(onDismiss).toHaveBeenCalledTimes(1);
    rerender(<Popover enabled={false} onDismiss={onDismiss} />);
    fireEvent.pointerDown(document.body);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});

describe("selection guard", () => {
  test.each([
    ["input", () => document.createElement("input"), true],
    ["textarea", () => document.createElement("textarea"), true],
    ["select", () => document.createElement("select"), true],
    [
      "content-editable",
      () => {
        const d = document.createElement("div");
        d.setAttribute("contenteditable", "true");
        return d;
      },
      true,
    ],
    ["div", () => document.createElement("div"), false],
    ["null", () => null, false],
    ["text", () => "INPUT", false],
  ])("isEditableTarget(%s)", (_name, make, expected) => {
    expect(isEditableTarget(make())).toBe(expected);
  });

  test("Ctrl+A is suppressed on the page but not in a field, and is not stopped", () => {
    render(<Guarded />);
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    const onBody = new KeyboardEvent("keydown", { key: "A", ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(onBody);
    expect(onBody.defaultPrevented).toBe(true);
    expect(seen).toHaveBeenCalledTimes(1);

    const area = screen.getByLabelText("lyrics");
    area.focus();
    const inArea = new KeyboardEvent("keydown", { key: "a", ctrlKey: true, bubbles: true, cancelable: true });
    area.dispatchEvent(inArea);
    expect(inArea.defaultPrevented).toBe(false);
    window.removeEventListener("keydown", seen);
  });
});
