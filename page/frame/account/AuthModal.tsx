// The account modal, loaded on demand by the root layout: one account panel at a time.
import { isDesktop } from "../bridge";
import { Modal } from "../widgets/Modal";
import { DeviceAccountView, DevicePairingView } from "./DevicePanels";
import { useAuthModal, useSessionContext } from "./providers";
import { authViewTitles, resolveAuthView } from "./viewRule";
import { AccountView, ForgotPasswordView, SignInView } from "./views";

export default function AuthModal() {
  const { view, close } = useAuthModal();
  const { session, isPending } = useSessionContext();
  const shown = resolveAuthView(view, isDesktop(), session !== null, isPending);
  if (shown === undefined) return null;
  return (
    <Modal
      open
      onClose={close}
      titleKey={shown ? authViewTitles[shown] : "auth.signInTitle"}
      widthClass="w-[340px] max-w-[90vw]"
    >
      <div data-auth-view={shown ?? "pending"}>
        {shown === "account" && <AccountView />}
        {shown === "forgot" && <ForgotPasswordView />}
        {(shown === "sign-in" || shown === "sign-up") && <SignInView mode={shown} />}
        {shown === "device-pairing" && <DevicePairingView />}
        {shown === "device-account" && <DeviceAccountView />}
      </div>
    </Modal>
  );
}
