// The account providers of the root: the account modal's state and the signed-in session.
import type { ReactNode } from "react";

export function AuthModalProvider({ children }: { children: ReactNode }) {
  return children;
}

export function SessionProvider({ children }: { children: ReactNode }) {
  return children;
}
