// Keeps the page's own text from being selected by accident, while fields keep their selection.
import { useEffect } from "react";

/** True for an input, a text area, a select or a content-editable element. */
export function isEditableTarget(value: unknown): boolean {
  if (!(value instanceof HTMLElement)) return false;
  const tag = value.tagName;
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  if (typeof value.isContentEditable === "boolean") return value.isContentEditable;
  // Environments without `isContentEditable` (test DOMs): read the attribute up the tree.
  const host = value.closest("[contenteditable]");
  return host !== null && host.getAttribute("contenteditable") !== "false";
}

function clearSelection(): void {
  window.getSelection()?.removeAllRanges();
}

export function useSelectionGuard(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "a") return;
      if (isEditableTarget(document.activeElement)) return;
      event.preventDefault();
      clearSelection();
    };
    const onMouseDown = (event: MouseEvent) => {
      const selection = window.getSelection();
      if (!selection || selection.isCollapsed || isEditableTarget(event.target)) return;
      clearSelection();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("mousedown", onMouseDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("mousedown", onMouseDown);
    };
  }, []);
}
