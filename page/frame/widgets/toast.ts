// Toasts: short messages that vanish after 4000 ms or when closed.
import { create } from "zustand";

export type ToastType = "success" | "error" | "info";

export interface Toast {
  id: number;
  type: ToastType;
  /** A key of the message catalogue. */
  messageKey: string;
  /**
   * A technical text shown below the message (an error, a file name, a path, a version); given as a function
   * of the lookup when it holds words, so that it follows a change of language.
   */
  detail?: ToastDetail;
}

export type ToastDetail = string | ((t: (key: string) => string) => string);

interface ToastStore {
  toasts: Toast[];
  addToast: (toast: Omit<Toast, "id">) => void;
  dismissToast: (id: number) => void;
}

export const TOAST_LIFETIME_MS = 4000;
let nextId = 1;

export const useToastStore = create<ToastStore>()((set) => ({
  toasts: [],
  addToast: (toast) => {
    const id = nextId++;
    set((s) => ({ toasts: [...s.toasts, { ...toast, id }] }));
    setTimeout(() => useToastStore.getState().dismissToast(id), TOAST_LIFETIME_MS);
  },
  dismissToast: (id) =>
    set((s) => (s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : s)),
}));

export function showToast(type: ToastType, messageKey: string, detail?: ToastDetail): void {
  useToastStore.getState().addToast({ type, messageKey, detail });
}
