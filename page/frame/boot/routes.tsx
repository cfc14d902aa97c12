// The route table, the router and the root layout.
import { lazy, Suspense, useEffect } from "react";
import { createBrowserRouter, Outlet, type RouteObject, useLocation } from "react-router";
import { AuthReturnPage, DeviceLinkPage, ResetPasswordPage } from "../account/pages";
import { isDesktop } from "../bridge";
import { EditorPage } from "../layout/EditorPage";
import { loadAnalytics, trackPageView } from "../web/analytics";

const AuthModal = lazy(() => import("../account/AuthModal"));

export const routes = {
  EDITOR: "/editor",
  LOGIN: "/login",
  ACCOUNT: "/account",
  FORGOT_PASSWORD: "/forgot-password",
  RESET_PASSWORD: "/reset-password",
  DEVICE_LINK: "/link",
} as const;

export function RootLayout() {
  const { pathname, search } = useLocation();
  useEffect(() => {
    loadAnalytics();
    trackPageView(pathname + search);
  }, [pathname, search]);
  return (
    <>
      <Outlet />
      <Suspense fallback={null}>
        <AuthModal />
      </Suspense>
    </>
  );
}

/** The rows under the root layout. */
export function routeRows(desktop: boolean): RouteObject[] {
  const editor: RouteObject = { path: "*", element: <EditorPage /> };
  // The desktop window always shows the editor: its path is the page file's, which only the catch-all
  // matches, and sign-in and pairing happen in the account modal rather than by route.
  if (desktop) return [editor];
  return [
    { path: routes.EDITOR, element: <EditorPage /> },
    { path: routes.LOGIN, element: <AuthReturnPage view="sign-in" /> },
    { path: routes.ACCOUNT, element: <AuthReturnPage view="account" /> },
    { path: routes.FORGOT_PASSWORD, element: <AuthReturnPage view="forgot" /> },
    { path: routes.RESET_PASSWORD, element: <ResetPasswordPage /> },
    { path: routes.DEVICE_LINK, element: <DeviceLinkPage /> },
    editor,
  ];
}

export function createAppRouter() {
  return createBrowserRouter([{ element: <RootLayout />, children: routeRows(isDesktop()) }]);
}
