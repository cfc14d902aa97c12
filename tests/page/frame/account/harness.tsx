// The root's account providers for unit tests of frame parts that show account pieces (the header's button,
// the account routes). The session stays quiet: the last known state had none, so nothing asks the service.
import type { ReactNode } from "react";
import {
  AuthModalProvider,
  HAD_SESSION_KEY,
  SessionProvider,
} from "../../../../page/frame/account/providers";

export function AccountProviders({ children }: { children: ReactNode }) {
  localStorage.setItem(HAD_SESSION_KEY, "0");
  return (
    <AuthModalProvider>
      <SessionProvider>{children}</SessionProvider>
    </AuthModalProvider>
  );
}
