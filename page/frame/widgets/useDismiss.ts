// Closes a floating element on Escape or on a pointer press outside it.
import { type RefObject, useEffect, useRef } from "react";

export const MODAL_ROOT_ATTRIBUTE = "data-modal-root";
const FLOATING_PORTAL_SELECTOR = "[data-floating-ui-portal]";
// The layer that holds the guided tour's overlay and card.
export const GUIDED_TOUR_LAYER_SELECTOR = "#react-joyride-portal";

function asElement(target: EventTarget | null): Element | null {
  return target instanceof Element ? target : null;
}

/** Whether the target lies inside a portal of the floating-layer library (an open tooltip or popover). */
export function isInFloatingPortal(target: EventTarget | null): boolean {
  return asElement(target)?.closest(FLOATING_PORTAL_SELECTOR) != null;
}

/** Whether the target lies inside the guided tour: its presses never dismiss what lies under it. */
export function isInGuidedTour(target: EventTarget | null): boolean {
  return asElement(target)?.closest(GUIDED_TOUR_LAYER_SELECTOR) != null;
}

/** Whether the target lies inside a modal other than the one that holds `own`. */
export function isInOtherModal(target: EventTarget | null, own: Element | null): boolean {
  const targetModal = asElement(target)?.closest(`[${MODAL_ROOT_ATTRIBUTE}]`) ?? null;
  if (targetModal === null) return false;
  const ownModal = own?.closest(`[${MODAL_ROOT_ATTRIBUTE}]`) ?? null;
  return targetModal !== ownModal;
}

export interface DismissOptions {
  enabled: boolean;
  onDismiss: () => void;
}

export function useDismiss(ref: RefObject<Element | null>, { enabled, onDismiss }: DismissOptions): void {
  const onDismissRef = useRef(onDismiss);
  onDismissRef.current = onDismiss;

  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onDismissRef.current();
    };
    const onPointerDown = (event: PointerEvent) => {
      const element = ref.current;
      if (!element) return;
      const target = event.target;
      if (target instanceof Node && element.contains(target)) return;
      if (isInFloatingPortal(target) || isInGuidedTour(target) || isInOtherModal(target, element)) return;
      onDismissRef.current();
    };
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("pointerdown", onPointerDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("pointerdown", onPointerDown);
    };
  }, [enabled, ref]);
}
