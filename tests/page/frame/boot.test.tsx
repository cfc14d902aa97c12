import { act, fireEvent, render, screen } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { expect, test } from "vitest";
import { RootLayout, routeRows } from "../../../page/frame/boot/routes";
import { LanguageProvider } from "../../../page/frame/i18n/LanguageProvider";
import { InfoButton } from "../../../page/frame/widgets/Tooltip";
import { AccountProviders } from "./account/harness";

function showsEditor(path: string, desktop: boolean): boolean {
  const router = createMemoryRouter([{ element: <RootLayout />, children: routeRows(desktop) }], {
    initialEntries: [path],
  });
  const view = render(
    <LanguageProvider>
      <AccountProviders>
        <RouterProvider router={router} />
      </AccountProviders>
    </LanguageProvider>,
  );
  const shown = view.container.querySelector("header") !== null;
  view.unmount();
  return shown;
}

test.each([
  ["/editor", false, true],
  ["/app.html", false, true],
  ["/some/where", false, true],
  // The account service's return addresses hand their view to the account modal and go on to the editor.
  ["/login", false, true],
  ["/account", false, true],
  ["/forgot-password", false, true],
  ["/reset-password", false, false],
  ["/link", false, false],
  ["/login", true, true],
  ["/app.html", true, true],
])("%s (desktop %s) shows the editor: %s", (path, desktop, expected) => {
  expect(showsEditor(path, desktop)).toBe(expected);
});

test("the info button's tooltip opens on focus and closes on Escape", async () => {
  render(<InfoButton>Explains the setting</InfoButton>);
  const button = screen.getByRole("button");
  await act(async () => {
    fireEvent.focus(button);
  });
  expect((await screen.findByRole("tooltip")).textContent).toBe("Explains the setting");
  await act(async () => {
    fireEvent.keyDown(document.body, { key: "Escape" });
  });
  expect(screen.queryByRole("tooltip")).toBeNull();
});
