// The desktop's account panels: pairing with a code confirmed on the website, and the linked account.
import { Loader2 } from "lucide-react";
import { useEffect, useSyncExternalStore } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import {
  clearDeviceAccount,
  clearDeviceCredential,
  revokeDevice,
  useDeviceAccount,
} from "./deviceCredential";
import {
  checkPairing,
  ensurePairingStarted,
  pairingStore,
  reopenDeviceLinkPage,
  requestNewPairingCode,
  resetPairing,
} from "./pairing";
import { useAuthModal } from "./providers";
import { LinkButton, PrimaryButton } from "./ui";

function usePairingState() {
  return useSyncExternalStore(pairingStore.subscribe, pairingStore.getState, pairingStore.getState);
}

export function DevicePairingView() {
  const { t } = useLanguage();
  const { close } = useAuthModal();
  const state = usePairingState();

  useEffect(() => {
    ensurePairingStarted();
  }, []);

  useEffect(() => {
    // The store, not this render's copy: on mount a leftover "confirmed" has just been reset above.
    if (state.status !== "confirmed" || pairingStore.getState().status !== "confirmed") return;
    close();
    resetPairing();
  }, [state.status, close]);

  return (
    <div className="flex flex-col gap-4" data-pairing-status={state.status}>
      <p className="text-xs text-ash">{t("devicePairing.hint")}</p>
      {state.status === "error" && (
        <>
          <p className="text-sm text-system-warning">{t("devicePairing.genericError")}</p>
          <PrimaryButton type="button" onClick={requestNewPairingCode}>
            {t("devicePairing.newCodeCta")}
          </PrimaryButton>
        </>
      )}
      {state.status === "expired" && (
        <>
          <p className="text-sm text-cloud">{t("devicePairing.expired")}</p>
          <PrimaryButton type="button" onClick={requestNewPairingCode}>
            {t("devicePairing.newCodeCta")}
          </PrimaryButton>
        </>
      )}
      {state.status !== "error" &&
        state.status !== "expired" &&
        state.status !== "starting" &&
        state.code && (
          <>
            <div
              data-pairing-code
              className="rounded border border-graphite-light bg-blackout py-3 text-center font-mono text-2xl tracking-[0.3em] text-whiteout"
            >
              {state.code}
            </div>
            <p className="text-center text-xs text-ash">{t("devicePairing.waiting")}</p>
            <PrimaryButton type="button" disabled={state.checking} onClick={() => void checkPairing()}>
              {state.checking && <Loader2 size={14} className="animate-spin" />}
              {t("devicePairing.confirmCta")}
            </PrimaryButton>
            {state.pendingCheck && (
              <p className="text-xs text-system-warning">{t("devicePairing.pendingHint")}</p>
            )}
            <div className="text-center">
              <LinkButton onClick={reopenDeviceLinkPage}>{t("devicePairing.reopenBrowserCta")}</LinkButton>
            </div>
          </>
        )}
    </div>
  );
}

export function DeviceAccountView() {
  const { t } = useLanguage();
  const { close } = useAuthModal();
  const account = useDeviceAccount();

  const unlink = () => {
    // revokeDevice reads the credential before it is cleared below; the revocation is not awaited.
    void revokeDevice();
    clearDeviceCredential();
    clearDeviceAccount();
    resetPairing();
    close();
  };

  return (
    <div className="flex flex-col gap-4">
      <p className="break-all text-sm text-cloud">
        {t("devicePairing.linkedAs")} <span data-account-email>{account.email}</span>
      </p>
      <PrimaryButton type="button" onClick={unlink}>
        {t("devicePairing.unlinkCta")}
      </PrimaryButton>
    </div>
  );
}
