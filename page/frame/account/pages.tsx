// The account pages of the web build: sign-in returns, the password reset and the device link.
import { type FormEvent, type ReactNode, useEffect, useRef, useState } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { useLanguage } from "../i18n/LanguageProvider";
import { authClient, MIN_PASSWORD_LENGTH, OAUTH_MESSAGE_SOURCE } from "./client";
import { apiBaseUrl } from "./config";
import { type AuthView, useAuthModal, useSessionContext } from "./providers";
import { ErrorLine, errorText, PageCard, PrimaryButton, TextField } from "./ui";

const linkClass = "text-xs text-neon-glow hover:underline";

/**
 * "/login", "/account", "/forgot-password": in a sign-in popup it reports the provider's answer to its opener
 * and closes; otherwise it opens its view over the editor.
 */
export function AuthReturnPage({ view }: { view: Extract<AuthView, "sign-in" | "account" | "forgot"> }) {
  const { open } = useAuthModal();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    const error = params.get("error");
    if (window.opener && window.opener !== window) {
      try {
        (window.opener as Window).postMessage(
          { source: OAUTH_MESSAGE_SOURCE, error },
          window.location.origin,
        );
      } catch {
        // the opener went away meanwhile
      }
      window.close();
      return;
    }
    open(view, { oauthError: error });
    navigate("/editor", { replace: true });
  }, [open, navigate, params, view]);
  return null;
}

export function ResetPasswordPage() {
  const { t } = useLanguage();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const token = params.get("token");
  const invalid = params.has("error") || !token;
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [succeeded, setSucceeded] = useState(false);

  useEffect(() => {
    if (!succeeded) return;
    const timer = setTimeout(() => navigate("/login"), 1500);
    return () => clearTimeout(timer);
  }, [succeeded, navigate]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!token) return;
    setError(null);
    setSending(true);
    try {
      const result = await authClient.resetPassword({ newPassword: password, token });
      if (result.error) setError(errorText(result.error, t("auth.genericError")));
      else setSucceeded(true);
    } catch (failure) {
      console.error("[account] password reset failed:", failure);
      setError(t("auth.genericError"));
    }
    setSending(false);
  };

  return (
    <PageCard title={t("auth.resetPasswordTitle")}>
      {invalid ? (
        <>
          <p className="text-sm text-cloud">{t("auth.resetPasswordInvalid")}</p>
          <Link className={linkClass} to="/forgot-password">
            {t("auth.resetPasswordRetry")}
          </Link>
        </>
      ) : succeeded ? (
        <p className="text-sm text-cloud">{t("auth.resetPasswordSuccess")}</p>
      ) : (
        <form className="flex flex-col gap-3" onSubmit={submit}>
          <TextField
            name="password"
            type="password"
            required
            minLength={MIN_PASSWORD_LENGTH}
            autoComplete="new-password"
            placeholder={t("auth.newPasswordPlaceholder")}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          {error && <ErrorLine>{error}</ErrorLine>}
          <PrimaryButton type="submit" disabled={sending}>
            {sending ? t("auth.submitting") : t("auth.resetPasswordCta")}
          </PrimaryButton>
        </form>
      )}
      <Link className={linkClass} to="/login">
        {t("auth.backToLogin")}
      </Link>
    </PageCard>
  );
}

type LinkState = "ready" | "sending" | "success" | "invalid" | "needSignIn" | "error";

/** "/link?code=...": a signed-in website user confirms the code the desktop application shows. */
export function DeviceLinkPage() {
  const { t } = useLanguage();
  const { open } = useAuthModal();
  const { session, isPending } = useSessionContext();
  const [params] = useSearchParams();
  const code = params.get("code");
  const [state, setState] = useState<LinkState>("ready");
  const askedSignIn = useRef(false);

  useEffect(() => {
    if (isPending || session || askedSignIn.current) return;
    askedSignIn.current = true;
    open("sign-in");
  }, [isPending, session, open]);

  if (isPending) return null;

  const confirm = async () => {
    if (!code) return;
    setState("sending");
    try {
      const response = await fetch(`${apiBaseUrl}/v1/device/confirm`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        credentials: "include",
        body: JSON.stringify({ code }),
      });
      if (response.ok) setState("success");
      else if (response.status === 410) setState("invalid");
      else if (response.status === 401) setState("needSignIn");
      else setState("error");
    } catch (failure) {
      console.error("[account] /v1/device/confirm failed:", failure);
      setState("error");
    }
  };

  let body: ReactNode = null;
  if (!code || state === "invalid") body = <p className="text-sm text-cloud">{t("deviceLink.invalid")}</p>;
  else if (state === "success") body = <p className="text-sm text-neon-glow">{t("deviceLink.success")}</p>;
  else if (state === "needSignIn") body = <p className="text-sm text-cloud">{t("deviceLink.needSignIn")}</p>;
  else if (state === "error")
    body = <p className="text-sm text-system-warning">{t("deviceLink.genericError")}</p>;
  else if (session) {
    body = (
      <>
        <p className="text-xs text-ash">{t("deviceLink.hint")}</p>
        <div
          data-link-code
          className="rounded border border-graphite-light bg-blackout py-3 text-center font-mono text-2xl tracking-[0.3em]"
        >
          {code}
        </div>
        <PrimaryButton type="button" disabled={state === "sending"} onClick={confirm}>
          {state === "sending" ? t("deviceLink.confirming") : t("deviceLink.confirmCta")}
        </PrimaryButton>
      </>
    );
  }

  return (
    <PageCard title={t("deviceLink.title")}>
      {body}
      <Link className={linkClass} to="/editor">
        {t("deviceLink.backToEditor")}
      </Link>
    </PageCard>
  );
}
