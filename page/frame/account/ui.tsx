// Small pieces the account panels and pages share.
import type { ButtonHTMLAttributes, InputHTMLAttributes, ReactNode } from "react";

export function TextField(props: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      {...props}
      className="w-full rounded border border-graphite-light bg-blackout px-3 py-2 text-sm text-whiteout placeholder:text-ash focus:border-neon-glow focus:outline-none"
    />
  );
}

export function PrimaryButton({ children, ...props }: ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      {...props}
      className="flex w-full cursor-pointer items-center justify-center gap-2 rounded bg-neon-glow px-3 py-2 text-sm font-medium text-blackout hover:opacity-90 disabled:cursor-default disabled:opacity-50"
    >
      {children}
    </button>
  );
}

export function LinkButton({ children, ...props }: ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      type="button"
      {...props}
      className="cursor-pointer border-0 bg-transparent p-0 text-xs text-neon-glow hover:underline"
    >
      {children}
    </button>
  );
}

export function ErrorLine({ children }: { children: ReactNode }) {
  return (
    <p role="alert" className="text-xs text-system-warning">
      {children}
    </p>
  );
}

/** The website's own account pages: black, with a centred card. */
export function PageCard({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex min-h-screen items-center justify-center bg-blackout p-4 text-whiteout">
      <div className="flex w-[360px] max-w-[92vw] flex-col gap-4 rounded border border-graphite-light bg-graphite-deep p-6">
        <h1 className="text-base font-medium">{title}</h1>
        {children}
      </div>
    </div>
  );
}

/** The message of an account-client answer's error, or the generic text. */
export function errorText(error: { message?: unknown } | null | undefined, generic: string): string {
  return typeof error?.message === "string" && error.message !== "" ? error.message : generic;
}
