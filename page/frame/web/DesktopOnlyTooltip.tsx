// A feature that only the desktop program has, shown inert in the website with the download offer on hover.
import type { Placement } from "@floating-ui/react";
import type { ReactNode } from "react";
import { useLanguage } from "../i18n/LanguageProvider";
import { Tooltip } from "../widgets/Tooltip";
import { DesktopDownloadCta } from "./DesktopDownloadCta";

export interface DesktopOnlyTooltipProps {
  children: ReactNode;
  className?: string;
  placement?: Placement;
}

export function DesktopOnlyTooltip({ children, className = "", placement = "top" }: DesktopOnlyTooltipProps) {
  const { t } = useLanguage();
  return (
    <Tooltip
      placement={placement}
      content={
        <span>
          {t("desktopOnly.title")} <DesktopDownloadCta />
        </span>
      }
    >
      <div tabIndex={0} data-desktop-only className={`cursor-not-allowed ${className}`}>
        <div inert aria-hidden="true" className="pointer-events-none opacity-70">
          {children}
        </div>
      </div>
    </Tooltip>
  );
}
