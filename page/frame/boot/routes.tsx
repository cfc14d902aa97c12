// The route table, the router and the root layout.
import { createBrowserRouter, Outlet, type RouteObject } from "react-router";
import { isDesktop } from "../bridge";
import { EditorPage } from "../layout/EditorPage";

export const routes = {
  EDITOR: "/editor",
  LOGIN: "/login",
  ACCOUNT: "/account",
  FORGOT_PASSWORD: "/forgot-password",
  RESET_PASSWORD: "/reset-password",
  DEVICE_LINK: "/link",
} as const;

export function RootLayout() {
  return <Outlet />;
}

/** The rows under the root layout. Pages not built yet render nothing. */
export function routeRows(desktop: boolean): RouteObject[] {
  const editor: RouteObject = { path: "*", element: <EditorPage /> };
  // The desktop window always shows the editor: its path is the page file's, which only the catch-all
  // matches, and sign-in and pairing happen in the account modal rather than by route.
  if (desktop) return [editor];
  return [
    { path: routes.EDITOR, element: <EditorPage /> },
    { path: routes.LOGIN, element: null },
    { path: routes.ACCOUNT, element: null },
    { path: routes.FORGOT_PASSWORD, element: null },
    { path: routes.RESET_PASSWORD, element: null },
    { path: routes.DEVICE_LINK, element: null },
    editor,
  ];
}

export function createAppRouter() {
  return createBrowserRouter([{ element: <RootLayout />, children: routeRows(isDesktop()) }]);
}
