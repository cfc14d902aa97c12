// The header menu's save entry in the desktop program: the outcome of the dialog and the write reaches the user.
import { fireEvent, render } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { ProjectMenuItems } from "../../../../page/editor/project/ProjectMenuItems";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useToastStore } from "../../../../page/frame/widgets/toast";

type Ipc = { invoke: (name: string, args: unknown) => Promise<unknown> };
const win = window as unknown as { __MIROLUNE_IPC__?: Ipc };

afterEach(() => {
  delete win.__MIROLUNE_IPC__;
});

// Once the host has answered, the save goes on through promises alone: a task queued after that sees its end.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test.each([
  ["a refused write shows the host's text", "/home/u/song.json", "write_text_file: No space left on device"],
  ["a failing save dialog shows its text", "dialog", "the save dialog could not open"],
  ["a saved file says so", "/home/u/song.json", null],
  ["a cancelled dialog shows nothing", null, null],
])("%s", async (_case, chosen, failure) => {
  useToastStore.setState({ toasts: [] });
  const asked: string[] = [];
  win.__MIROLUNE_IPC__ = {
    invoke: async (name) => {
      asked.push(name);
      if (name === "plugin:dialog|save") {
        if (chosen === "dialog") throw failure;
        return chosen;
      }
      if (name === "write_text_file" && failure) throw failure;
      return null;
    },
  };
  let closed = 0;
  const view = render(
    <LanguageProvider>
      <ProjectMenuItems onDone={() => closed++} />
    </LanguageProvider>,
  );
  fireEvent.click(view.container.querySelector('[data-project="save"]') as HTMLElement);
  const last = typeof chosen === "string" && chosen !== "dialog" ? "write_text_file" : "plugin:dialog|save";
  await vi.waitFor(() => expect(asked.at(-1)).toBe(last));
  await settle();
  const shown = useToastStore.getState().toasts.map((t) => [t.type, t.messageKey, t.detail ?? ""]);
  const expected = failure
    ? [["error", "project.saveError", failure]]
    : chosen
      ? [["success", "project.saveSuccess", ""]]
      : [];
  expect([closed, shown]).toEqual([1, expected]);
});
