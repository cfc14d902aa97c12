// The account pages of the web build: sign-in returns, the password reset and the device link.
export function AuthReturnPage(_props: { view: "sign-in" | "account" | "forgot" }) {
  return null;
}

export function ResetPasswordPage() {
  return null;
}

export function DeviceLinkPage() {
  return null;
}
