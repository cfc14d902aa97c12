// The modal dialog: a portal with a blurred backdrop and a centred panel.
import { type ReactNode, useEffect, useId, useRef } from "react";
import { createPortal } from "react-dom";
import { useLanguage } from "../i18n/LanguageProvider";
import { PaneBoundary } from "../layout/PaneBoundary";
import { MODAL_ROOT_ATTRIBUTE, useDismiss } from "./useDismiss";

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  titleKey: string;
  icon?: ReactNode;
  dismissable?: boolean;
  /** The panel's width classes. */
  widthClass?: string;
  /** The backdrop's colour class (black at 60 % unless a dialog asks for another). */
  backdropClass?: string;
  /** The key of the close button's label; when given, it is also the button's title. */
  closeLabelKey?: string;
  footer?: ReactNode;
  children?: ReactNode;
}

export function Modal({ open, ...rest }: ModalProps) {
  if (!open) return null;
  return <OpenModal {...rest} />;
}

function OpenModal({
  onClose,
  titleKey,
  icon,
  dismissable = true,
  widthClass = "w-[600px] max-w-[92vw]",
  backdropClass = "bg-black/60",
  closeLabelKey,
  footer,
  children,
}: Omit<ModalProps, "open">) {
  const { t } = useLanguage();
  const modalId = useId();
  const titleId = `${modalId}-title`;
  const panelRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const previous = document.activeElement;
    panelRef.current?.focus();
    return () => {
      if (previous instanceof HTMLElement) previous.focus();
    };
  }, []);

  useDismiss(panelRef, { enabled: dismissable, onDismiss: onClose });

  const modalRootProps = { [MODAL_ROOT_ATTRIBUTE]: modalId };
  return createPortal(
    <div {...modalRootProps}>
      <div className={`fixed inset-0 z-[9999] ${backdropClass} backdrop-blur-sm`} />
      <div className="fixed inset-4 z-[10000] flex items-center justify-center">
        <div
          ref={panelRef}
          role="dialog"
          aria-modal="true"
          aria-labelledby={titleId}
          tabIndex={-1}
          className={`${widthClass} flex max-h-[85vh] flex-col rounded border border-graphite-light bg-graphite-deep text-whiteout shadow-lg outline-none`}
        >
          <div className="flex items-center gap-2 border-b border-graphite-light px-5 py-3">
            {icon && <span className="text-neon-glow">{icon}</span>}
            <h2 id={titleId} className="flex-1 text-sm font-medium">
              {t(titleKey)}
            </h2>
            {dismissable && (
              <button
                type="button"
                aria-label={t(closeLabelKey ?? "common.close")}
                title={closeLabelKey && t(closeLabelKey)}
                onClick={onClose}
                className="cursor-pointer text-lg leading-none text-ash hover:text-whiteout"
              >
                ×
              </button>
            )}
          </div>
          {/* a fault in the dialog's contents leaves its title and close button working */}
          <PaneBoundary name="dialog">
            <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
            {footer && (
              <div className="flex items-center justify-end gap-2 border-t border-graphite-light px-5 py-3">
                {footer}
              </div>
            )}
          </PaneBoundary>
        </div>
      </div>
    </div>,
    document.body,
  );
}
