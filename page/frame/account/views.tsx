// The web sign-in panels of the account modal: sign-in and sign-up, forgotten password, account.
import { type FormEvent, useEffect, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { authClient, MIN_PASSWORD_LENGTH, OAUTH_MESSAGE_SOURCE, pageAddress } from "./client";
import { acceptedNavigationUrl } from "./config";
import { useAuthModal, useSessionContext } from "./providers";
import { ErrorLine, errorText, LinkButton, PrimaryButton, TextField } from "./ui";

const POPUP_NAME = "mirolune-google-auth";
const POPUP_WIDTH = 480;
const POPUP_HEIGHT = 640;

export function SignInView({ mode }: { mode: "sign-in" | "sign-up" }) {
  const { t } = useLanguage();
  const { oauthError, open } = useAuthModal();
  return (
    <div className="flex flex-col gap-4">
      {oauthError && (
        <ErrorLine>
          {t(oauthError === "account_not_linked" ? "auth.oauthAccountNotLinked" : "auth.oauthError")}
        </ErrorLine>
      )}
      <CredentialsForm key={mode} mode={mode} />
      {mode === "sign-in" && (
        <div>
          <LinkButton onClick={() => open("forgot")}>{t("auth.forgotPasswordLink")}</LinkButton>
        </div>
      )}
      <div className="flex items-center gap-2 text-xs text-ash">
        <span className="h-px flex-1 bg-graphite-light" />
        {t("auth.orDivider")}
        <span className="h-px flex-1 bg-graphite-light" />
      </div>
      <GoogleSignInButton />
      <div className="text-center">
        <LinkButton onClick={() => open(mode === "sign-in" ? "sign-up" : "sign-in")}>
          {t(mode === "sign-in" ? "auth.switchToSignUp" : "auth.switchToSignIn")}
        </LinkButton>
      </div>
    </div>
  );
}

function CredentialsForm({ mode }: { mode: "sign-in" | "sign-up" }) {
  const { t } = useLanguage();
  const { close } = useAuthModal();
  const { notifySignedIn } = useSessionContext();
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setSending(true);
    try {
      const result =
        mode === "sign-up"
          ? await authClient.signUp.email({ name, email, password, callbackURL: pageAddress("/login") })
          : await authClient.signIn.email({ email, password });
      if (result.error) {
        setError(errorText(result.error, t("auth.genericError")));
        setSending(false);
        return;
      }
      notifySignedIn();
      close();
    } catch (failure) {
      console.error("[account] sign-in failed:", failure);
      setError(t("auth.genericError"));
      setSending(false);
    }
  };

  return (
    <form className="flex flex-col gap-3" onSubmit={submit}>
      {mode === "sign-up" && (
        <TextField
          name="name"
          required
          autoComplete="name"
          placeholder={t("auth.namePlaceholder")}
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      )}
      <TextField
        name="email"
        type="email"
        required
        autoComplete="email"
        placeholder={t("auth.emailPlaceholder")}
        value={email}
        onChange={(e) => setEmail(e.target.value)}
      />
      <TextField
        name="password"
        type="password"
        required
        minLength={MIN_PASSWORD_LENGTH}
        autoComplete={mode === "sign-up" ? "new-password" : "current-password"}
        placeholder={t("auth.passwordPlaceholder")}
        value={password}
        onChange={(e) => setPassword(e.target.value)}
      />
      {error && <ErrorLine>{error}</ErrorLine>}
      <PrimaryButton type="submit" disabled={sending}>
        {sending ? t("auth.submitting") : t(mode === "sign-up" ? "auth.signUpCta" : "auth.signInCta")}
      </PrimaryButton>
    </form>
  );
}

function GoogleLogo() {
  return (
    <svg width="16" height="16" viewBox="0 0 48 48" aria-hidden="true">
      <path
        fill="#FFC107"
        d="M43.6 20.5H42V20H24v8h11.3C33.7 32.7 29.2 36 24 36c-6.6 0-12-5.4-12-12s5.4-12 12-12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 12.9 4 4 12.9 4 24s8.9 20 20 20 20-8.9 20-20c0-1.3-.1-2.4-.4-3.5z"
      />
      <path
        fill="#FF3D00"
        d="M6.3 14.7l6.6 4.8C14.7 15.1 19 12 24 12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 16.3 4 9.7 8.3 6.3 14.7z"
      />
      <path
        fill="#4CAF50"
        d="M24 44c5.2 0 9.9-2 13.4-5.2l-6.2-5.2C29.2 35.1 26.7 36 24 36c-5.2 0-9.6-3.3-11.3-8l-6.5 5C9.5 39.6 16.2 44 24 44z"
      />
      <path
        fill="#1976D2"
        d="M43.6 20.5H42V20H24v8h11.3c-.8 2.2-2.2 4.2-4.1 5.6l6.2 5.2C37 39.2 44 34 44 24c0-1.3-.1-2.4-.4-3.5z"
      />
    </svg>
  );
}

function GoogleSignInButton() {
  const { t } = useLanguage();
  const { open, close } = useAuthModal();
  const { notifySignedIn } = useSessionContext();
  const latest = useRef({ open, close, notifySignedIn });
  latest.current = { open, close, notifySignedIn };

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      if (event.origin !== window.location.origin) return;
      const data = event.data as { source?: unknown; error?: unknown } | null;
      if (!data || typeof data !== "object" || data.source !== OAUTH_MESSAGE_SOURCE) return;
      if (data.error) {
        latest.current.open("sign-in", { oauthError: String(data.error) });
      } else {
        latest.current.notifySignedIn();
        latest.current.close();
      }
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, []);

  const signIn = async () => {
    // The popup opens inside the click, so the browser does not block it; the address comes afterwards.
    const left = window.screenX + Math.max(0, (window.outerWidth - POPUP_WIDTH) / 2);
    const top = window.screenY + Math.max(0, (window.outerHeight - POPUP_HEIGHT) / 2);
    const popup = window.open(
      "",
      POPUP_NAME,
      `width=${POPUP_WIDTH},height=${POPUP_HEIGHT},left=${Math.round(left)},top=${Math.round(top)}`,
    );
    const failed = () => {
      popup?.close();
      open("sign-in", { oauthError: "network_error" });
    };
    try {
      const result = await authClient.signIn.social({
        provider: "google",
        disableRedirect: true,
        callbackURL: pageAddress("/login"),
        errorCallbackURL: pageAddress("/login"),
      });
      const address = acceptedNavigationUrl((result.data as { url?: unknown } | null)?.url);
      if (result.error || address === null) {
        failed();
        return;
      }
      if (popup && !popup.closed) popup.location.href = address;
      else window.location.href = address;
    } catch (failure) {
      console.error("[account] social sign-in failed:", failure);
      failed();
    }
  };

  return (
    <button
      type="button"
      onClick={signIn}
      className="flex w-full cursor-pointer items-center justify-center gap-2 rounded border border-graphite-light bg-blackout px-3 py-2 text-sm text-whiteout hover:border-ash"
    >
      <GoogleLogo />
      {t("auth.googleCta")}
    </button>
  );
}

export function ForgotPasswordView() {
  const { t } = useLanguage();
  const { open } = useAuthModal();
  const [email, setEmail] = useState("");
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSending(true);
    try {
      await authClient.requestPasswordReset({ email, redirectTo: pageAddress("/reset-password") });
    } catch (failure) {
      console.error("[account] password reset request failed:", failure);
    }
    // Whatever the answer: the page never tells whether an address has an account.
    setSent(true);
    setSending(false);
  };

  return (
    <div className="flex flex-col gap-4">
      <div>
        <LinkButton onClick={() => open("sign-in")}>{t("auth.backToLogin")}</LinkButton>
      </div>
      {sent ? (
        <p className="text-sm text-cloud">{t("auth.forgotPasswordSent")}</p>
      ) : (
        <form className="flex flex-col gap-3" onSubmit={submit}>
          <p className="text-xs text-ash">{t("auth.forgotPasswordHint")}</p>
          <TextField
            name="email"
            type="email"
            required
            autoComplete="email"
            placeholder={t("auth.emailPlaceholder")}
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
          <PrimaryButton type="submit" disabled={sending}>
            {sending ? t("auth.submitting") : t("auth.forgotPasswordCta")}
          </PrimaryButton>
        </form>
      )}
    </div>
  );
}

export function AccountView() {
  const { t } = useLanguage();
  const { close } = useAuthModal();
  const { session } = useSessionContext();
  const [sending, setSending] = useState(false);
  if (!session) return null;

  const signOut = async () => {
    setSending(true);
    try {
      await authClient.signOut();
    } catch (failure) {
      console.error("[account] sign-out failed:", failure);
    }
    close();
  };

  return (
    <div className="flex flex-col gap-4">
      <p data-account-email className="break-all text-sm text-cloud">
        {session.user.email}
      </p>
      <PrimaryButton type="button" disabled={sending} onClick={signOut}>
        {t("auth.signOutCta")}
      </PrimaryButton>
    </div>
  );
}
