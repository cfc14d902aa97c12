// The bin button of a custom font row, with its confirmation box.
import { autoUpdate, FloatingPortal, flip, offset, shift, useFloating } from "@floating-ui/react";
import { Trash2 } from "lucide-react";
import { useRef, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useDismiss } from "../../frame/widgets/useDismiss";

export interface RemoveFontButtonProps {
  onConfirm: () => void;
}

export function RemoveFontButton({ onConfirm }: RemoveFontButtonProps) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  useDismiss(rootRef, { enabled: open, onDismiss: () => setOpen(false) });
  // The box floats above the picker's scrolling list, so the last row's box is not cut off.
  const { refs, floatingStyles } = useFloating({
    open,
    placement: "bottom-end",
    strategy: "fixed",
    middleware: [offset(4), flip(), shift({ padding: 8 })],
    whileElementsMounted: autoUpdate,
  });

  return (
    <div ref={rootRef} className="relative shrink-0">
      <button
        ref={refs.setReference}
        type="button"
        data-font-remove
        title={t("styleConfigurator.removeFont")}
        aria-label={t("styleConfigurator.removeFont")}
        onClick={(event) => {
          event.stopPropagation();
          setOpen((o) => !o);
        }}
        className="flex h-6 w-6 items-center justify-center rounded text-ash hover:bg-graphite-light hover:text-system-warning"
      >
        <Trash2 size={13} />
      </button>
      {open && (
        <FloatingPortal>
          <div
            ref={refs.setFloating}
            role="alertdialog"
            style={floatingStyles}
            className="z-30 w-56 rounded border border-graphite-light bg-graphite-deep p-3 font-sans shadow-lg"
            onClick={(event) => event.stopPropagation()}
            onKeyDown={(event) => event.stopPropagation()}
          >
            <p className="mb-3 text-cloud text-xs">{t("styleConfigurator.confirmRemoveFont")}</p>
            <div className="flex justify-end gap-2">
              <button
                type="button"
                onClick={() => setOpen(false)}
                className="rounded px-2 py-1 text-pewter text-xs hover:bg-graphite-light"
              >
                {t("toast.btnCancel")}
              </button>
              <button
                type="button"
                data-font-remove-confirm
                onClick={() => {
                  setOpen(false);
                  onConfirm();
                }}
                className="rounded bg-system-warning/20 px-2 py-1 text-system-warning text-xs hover:bg-system-warning/30"
              >
                {t("toast.btnConfirm")}
              </button>
            </div>
          </div>
        </FloatingPortal>
      )}
    </div>
  );
}
