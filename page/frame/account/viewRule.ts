// Which account panel the modal shows for the asked view.
import type { AuthView } from "./providers";

export const authViewTitles: Record<AuthView, string> = {
  "sign-in": "auth.signInTitle",
  "sign-up": "auth.signUpTitle",
  forgot: "auth.forgotPasswordTitle",
  account: "auth.accountTitle",
  "device-pairing": "devicePairing.title",
  "device-account": "auth.accountTitle",
};

/**
 * The view to show: as asked on the desktop; on the web none while the session is pending, the account view
 * for a signed-in user (except the forgotten-password form) and the sign-in view for "account" without one.
 * Undefined means the modal is closed.
 */
export function resolveAuthView(
  view: AuthView | null,
  desktop: boolean,
  signedIn: boolean,
  isPending: boolean,
): AuthView | null | undefined {
  if (view === null) return undefined;
  if (desktop) return view;
  if (isPending) return null;
  if (signedIn) return view === "forgot" || view === "account" ? view : "account";
  if (view === "account") return "sign-in";
  return view;
}
