// The column of toasts near the top of the window, oldest first.
import { CircleCheck, Info, TriangleAlert, X } from "lucide-react";
import { useLanguage } from "../i18n/LanguageProvider";
import { type Toast, type ToastType, useToastStore } from "./toast";

const LOOK: Record<ToastType, { icon: typeof Info; iconClass: string; borderClass: string }> = {
  success: { icon: CircleCheck, iconClass: "text-neon-glow", borderClass: "border-neon-glow/50" },
  error: { icon: TriangleAlert, iconClass: "text-system-warning", borderClass: "border-system-warning/60" },
  info: { icon: Info, iconClass: "text-cloud", borderClass: "border-graphite-light" },
};

export function ToastStack() {
  const toasts = useToastStore((s) => s.toasts);
  if (toasts.length === 0) return null;
  return (
    <div className="fixed top-16 left-1/2 z-[10001] flex w-[360px] max-w-[calc(100vw-32px)] -translate-x-1/2 flex-col gap-2">
      {toasts.map((toast) => (
        <ToastCard key={toast.id} toast={toast} />
      ))}
    </div>
  );
}

function ToastCard({ toast }: { toast: Toast }) {
  const { t } = useLanguage();
  const dismissToast = useToastStore((s) => s.dismissToast);
  const look = LOOK[toast.type];
  const detail = typeof toast.detail === "function" ? toast.detail(t) : toast.detail;
  const Icon = look.icon;
  return (
    <div
      role="status"
      data-toast-type={toast.type}
      className={`flex items-start gap-2 rounded border bg-graphite-deep p-3 shadow-lg ${look.borderClass}`}
    >
      <Icon size={15} className={`mt-px shrink-0 ${look.iconClass}`} />
      <div className="min-w-0 flex-1">
        <p className="text-xs text-whiteout">{t(toast.messageKey)}</p>
        {detail ? <p className="mt-1 font-mono text-[10px] break-all text-ash">{detail}</p> : null}
      </div>
      <button
        type="button"
        aria-label={t("toast.btnDismiss")}
        onClick={() => dismissToast(toast.id)}
        className="shrink-0 cursor-pointer text-ash hover:text-whiteout"
      >
        <X size={12} />
      </button>
    </div>
  );
}
