// Undo and redo as the header buttons and the keyboard run them: a restored trim also moves the playback.
import { useEffect } from "react";
import { emitSignal } from "../../frame/bridge";
import { useProjectStore } from "../../frame/store/projectStore";
import { isEditableTarget } from "../../frame/widgets/selectionGuard";

function travel(step: "undo" | "redo"): void {
  const tracksBefore = useProjectStore.getState().tracks;
  useProjectStore.getState()[step]();
  const { tracks, currentTime, duration } = useProjectStore.getState();
  // The playback element and the timeline follow the restored trims.
  if (tracks !== tracksBefore) {
    emitSignal("mirolune:seek", { time: Math.min(currentTime, duration) });
  }
}

export function runUndo(): void {
  travel("undo");
}

export function runRedo(): void {
  travel("redo");
}

// Ctrl/Cmd+Z undoes; Ctrl/Cmd+Y and Ctrl/Cmd+Shift+Z redo. Typing in a field and recording are left alone.
export function handleUndoRedoKey(event: KeyboardEvent): void {
  if (!(event.ctrlKey || event.metaKey)) return;
  if (isEditableTarget(document.activeElement) || useProjectStore.getState().isRecording) return;
  const key = event.key.toLowerCase();
  if (key === "z" && !event.shiftKey) {
    event.preventDefault();
    runUndo();
  } else if (key === "y" || key === "z") {
    event.preventDefault();
    runRedo();
  }
}

// Installed once by the editor page.
export function useUndoRedoShortcuts(): void {
  useEffect(() => {
    window.addEventListener("keydown", handleUndoRedoKey);
    return () => window.removeEventListener("keydown", handleUndoRedoKey);
  }, []);
}
