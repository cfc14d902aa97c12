// A feature that only the desktop program has, shown inert in the website with the download offer on hover.
import type { Placement } from "@floating-ui/react";
import type { ReactNode } from "react";
import { isDesktop } from "../bridge";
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

/** The desktop program shows the feature as it is; the website shows it inert inside the tooltip. */
export function desktopOnly(
  feature: ReactNode,
  options: Omit<DesktopOnlyTooltipProps, "children"> = {},
): ReactNode {
  return isDesktop() ? feature : <DesktopOnlyTooltip {...options}>{feature}</DesktopOnlyTooltip>;
}
