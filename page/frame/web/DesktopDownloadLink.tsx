// Links to the desktop installer: one link, or on macOS a button with a chooser of the two builds.
import { type ReactNode, useRef, useState } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { useDismiss } from "../widgets/useDismiss";
import { desktopDownloadUrl, macArmDownloadUrl, macIntelDownloadUrl, trackDownloadClick } from "./downloads";
import { detectOs } from "./platform";

export interface DesktopDownloadLinkProps {
  children: ReactNode;
  className?: string;
  /** Where the link sits, reported with each click ("editor_header"); no report without it. */
  source?: string;
  onNavigate?: () => void;
}

export function DesktopDownloadLink({ children, className, source, onNavigate }: DesktopDownloadLinkProps) {
  const { t } = useLanguage();
  const [open, setOpen] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  useDismiss(boxRef, { enabled: open, onDismiss: () => setOpen(false) });

  const followed = () => {
    if (source) trackDownloadClick(source);
    // A link removed from the document before its click completes opens nothing: close afterwards.
    setTimeout(() => {
      setOpen(false);
      onNavigate?.();
    }, 0);
  };

  if (detectOs() !== "macos") {
    return (
      <a
        href={desktopDownloadUrl()}
        target="_blank"
        rel="noopener noreferrer"
        className={className}
        onClick={followed}
      >
        {children}
      </a>
    );
  }

  const option = (href: string, label: string) => (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      onClick={followed}
      className="block rounded px-3 py-2 text-xs text-cloud no-underline hover:bg-graphite-light hover:text-whiteout"
    >
      {label}
    </a>
  );
  return (
    <div ref={boxRef} className="relative">
      <button
        type="button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={className}
      >
        {children}
      </button>
      {open && (
        <div
          data-mac-chooser
          className="absolute top-full right-0 left-0 z-10 mt-1 rounded border border-graphite-light bg-graphite-deep p-1 shadow-lg"
        >
          {option(macArmDownloadUrl(), t("desktopOnly.macArmOption"))}
          {option(macIntelDownloadUrl(), t("desktopOnly.macIntelOption"))}
        </div>
      )}
    </div>
  );
}
