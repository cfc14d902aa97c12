// The recording keys, matched by physical key code whatever the layout, also inside text fields.
import { useEffect, useRef } from "react";

export interface SyncKeyHandlers {
  handleSyncStart: () => void;
  handleSyncEnd: () => void;
  handleTogglePlay: () => void;
  handleBackOneWord: () => void;
  stopRecording: () => void;
}

export function useSyncKeys(isRecording: boolean, handlers: SyncKeyHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    if (!isRecording) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const h = latest.current;
      switch (event.code) {
        case "Space":
          event.preventDefault();
          // Holding the key must not stamp again.
          if (!event.repeat) h.handleSyncStart();
          break;
        case "Enter":
          event.preventDefault();
          h.handleTogglePlay();
          break;
        case "Backspace":
          event.preventDefault();
          h.handleBackOneWord();
          break;
        case "Escape":
          event.preventDefault();
          h.stopRecording();
          break;
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.code !== "Space") return;
      event.preventDefault();
      latest.current.handleSyncEnd();
    };
    // Capture phase: the keys belong to the recording before any focused field sees them.
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, [isRecording]);
}
