// The header's account button: the account's initial when signed in (web) or linked (desktop), else "Sign in".
import { isDesktop } from "../bridge";
import { useLanguage } from "../i18n/LanguageProvider";
import { useDeviceAccount } from "./deviceCredential";
import { type AuthView, useAuthModal, useSessionContext } from "./providers";

export function AccountButton() {
  return isDesktop() ? <DesktopAccountButton /> : <WebAccountButton />;
}

function DesktopAccountButton() {
  const account = useDeviceAccount();
  const linked = account.userId !== null;
  return (
    <HeaderAccountButton
      email={linked ? (account.email ?? "") : null}
      signedInView="device-account"
      signedOutView="device-pairing"
    />
  );
}

function WebAccountButton() {
  const { session } = useSessionContext();
  return (
    <HeaderAccountButton
      email={session ? session.user.email : null}
      signedInView="account"
      signedOutView="sign-in"
    />
  );
}

function HeaderAccountButton({
  email,
  signedInView,
  signedOutView,
}: {
  email: string | null;
  signedInView: AuthView;
  signedOutView: AuthView;
}) {
  const { t } = useLanguage();
  const { open } = useAuthModal();
  const signedIn = email !== null;
  const label = signedIn ? email : t("auth.headerSignIn");
  return (
    <button
      type="button"
      data-account-button={signedIn ? "signed-in" : "signed-out"}
      title={label}
      onClick={() => open(signedIn ? signedInView : signedOutView)}
      className="flex min-w-[104px] cursor-pointer items-center justify-center rounded border border-graphite-light px-3 py-1.5 text-center text-xs font-medium text-cloud hover:text-whiteout"
    >
      {signedIn ? ([...email][0] ?? "").toUpperCase() : t("auth.headerSignIn")}
    </button>
  );
}
