// The root component: the selection guard and the providers, in their order.
import { useEffect, useState } from "react";
import { RouterProvider } from "react-router";
import { AuthModalProvider, SessionProvider } from "../account/providers";
import { flushTelemetry } from "../account/telemetry";
import { FirstRunLanguagePicker } from "../i18n/LanguagePicker";
import { LanguageProvider } from "../i18n/LanguageProvider";
import { UpdateBanner } from "../updater/UpdateBanner";
import { useSelectionGuard } from "../widgets/selectionGuard";
import { ToastStack } from "../widgets/ToastStack";
import { createAppRouter } from "./routes";
import { announceViewRestart } from "./viewRestart";

let appRouter: ReturnType<typeof createAppRouter> | undefined;

/** The page's one router, created on first use. */
export function getAppRouter(): ReturnType<typeof createAppRouter> {
  appRouter ??= createAppRouter();
  return appRouter;
}

export function AppRoot() {
  useSelectionGuard();
  const [router] = useState(getAppRouter);
  useEffect(() => {
    flushTelemetry().catch(() => {});
    announceViewRestart();
  }, []);
  return (
    <LanguageProvider>
      <FirstRunLanguagePicker />
      <AuthModalProvider>
        <SessionProvider>
          <RouterProvider router={router} />
          <ToastStack />
          <UpdateBanner />
        </SessionProvider>
      </AuthModalProvider>
    </LanguageProvider>
  );
}
