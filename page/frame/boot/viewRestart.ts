// The desktop shell loads the window's page again when the web process behind it ended, and marks the new
// page with the reason; the page tells the user once, since whatever was not saved is gone.
import { showToast } from "../widgets/toast";

let told = false;

export function announceViewRestart(): void {
  if (told || typeof window === "undefined") return;
  told = true;
  const reason = (window as unknown as { __MIROLUNE_VIEW_RESTARTED__?: unknown }).__MIROLUNE_VIEW_RESTARTED__;
  if (typeof reason === "string") showToast("error", "toast.viewRestarted", reason);
}
