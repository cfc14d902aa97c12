// The shell's process service, loaded on first use in the desktop application only.
import { invokeCommand } from "../bridge";

/** Ends this instance and starts the application again. */
export function restartProcess(): Promise<void> {
  return invokeCommand<void>("plugin:process|restart", {});
}
