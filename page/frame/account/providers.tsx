// The account providers of the root: the account modal's state and the signed-in session.
import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useState } from "react";
import { type AccountSession, authClient } from "./client";

export type AuthView = "sign-in" | "sign-up" | "forgot" | "account" | "device-pairing" | "device-account";

export interface AuthModalContextValue {
  view: AuthView | null;
  oauthError: string | null;
  open: (view: AuthView, options?: { oauthError?: string | null }) => void;
  close: () => void;
}

const AuthModalContext = createContext<AuthModalContextValue | null>(null);

export function AuthModalProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<{ view: AuthView | null; oauthError: string | null }>({
    view: null,
    oauthError: null,
  });
  const open = useCallback((view: AuthView, options?: { oauthError?: string | null }) => {
    setState({ view, oauthError: options?.oauthError ?? null });
  }, []);
  const close = useCallback(() => setState({ view: null, oauthError: null }), []);
  const value = useMemo(() => ({ ...state, open, close }), [state, open, close]);
  return <AuthModalContext.Provider value={value}>{children}</AuthModalContext.Provider>;
}

export function useAuthModal(): AuthModalContextValue {
  const value = useContext(AuthModalContext);
  if (!value) throw new Error("useAuthModal must be used within an AuthModalProvider");
  return value;
}

export interface SessionContextValue {
  session: AccountSession | null;
  isPending: boolean;
  notifySignedIn: () => void;
}

const SessionContext = createContext<SessionContextValue | null>(null);

/** Page storage key: "1" when the last known state had a session, "0" when it had none. */
export const HAD_SESSION_KEY = "mirolune-had-session";

function readHadSession(): string | null {
  try {
    return localStorage.getItem(HAD_SESSION_KEY);
  } catch {
    return null;
  }
}

function storeHadSession(value: "0" | "1"): void {
  try {
    localStorage.setItem(HAD_SESSION_KEY, value);
  } catch {
    // storage refused: the next start asks the service again
  }
}

interface SessionQueryState {
  session: AccountSession | null;
  isPending: boolean;
  refetch: () => Promise<void>;
}

/**
 * The session, asked of the service only while live: a page whose last known state had no session stays
 * passive (and asks nothing) until a sign-in switches it to live. The query sits beside the children, so
 * switching never remounts them.
 */
export function SessionProvider({ children }: { children: ReactNode }) {
  const [live, setLive] = useState(() => readHadSession() !== "0");
  const [query, setQuery] = useState<SessionQueryState | null>(null);
  const refetch = query?.refetch;
  const notifySignedIn = useCallback(() => {
    if (refetch) refetch().catch(() => {});
    else setLive(true);
  }, [refetch]);
  const session = live ? (query?.session ?? null) : null;
  const isPending = live ? (query?.isPending ?? true) : false;
  const value = useMemo(() => ({ session, isPending, notifySignedIn }), [session, isPending, notifySignedIn]);
  return (
    <SessionContext.Provider value={value}>
      {live && <SessionQuery onChange={setQuery} />}
      {children}
    </SessionContext.Provider>
  );
}

function SessionQuery({ onChange }: { onChange: (state: SessionQueryState) => void }) {
  // The hook subscribes to the client's session query, which asks the service as it mounts.
  // Only an answered check is remembered: a service that could not be reached says nothing about the session,
  // and storing "signed out" then would make every later start passive while the cookie session is valid.
  const { data, isPending, error, refetch } = authClient.useSession();
  const session = (data as AccountSession | null) ?? null;
  const answered = !isPending && !error;
  useEffect(() => {
    onChange({ session, isPending, refetch: () => refetch() });
    if (answered) storeHadSession(session ? "1" : "0");
  }, [session, isPending, answered, refetch, onChange]);
  return null;
}

export function useSessionContext(): SessionContextValue {
  const value = useContext(SessionContext);
  if (!value) throw new Error("useSessionContext must be used within a SessionProvider");
  return value;
}
