// The account client: the account library's browser side, speaking under apiBaseUrl + "/api/auth".
import { createAuthClient } from "better-auth/react";
import { apiBaseUrl } from "./config";

export const authClient = createAuthClient({
  baseURL: apiBaseUrl,
  basePath: "/api/auth",
  sessionOptions: { refetchOnWindowFocus: false },
});

export interface SessionUser {
  id: string;
  email: string;
}

export interface AccountSession {
  user: SessionUser;
}

/** The page's own origin followed by `path`: where the service sends the user back. */
export function pageAddress(path: string): string {
  return `${window.location.origin}${path}`;
}

export const MIN_PASSWORD_LENGTH = 8;

/** The `source` of the message a sign-in popup sends back to its opener. */
export const OAUTH_MESSAGE_SOURCE = "mirolune-oauth";
