// The "download to unlock" links under a desktop-only feature (no click report).
import { useLanguage } from "../i18n/LanguageProvider";
import { desktopDownloadUrl, macArmDownloadUrl, macIntelDownloadUrl } from "./downloads";
import { detectOs } from "./platform";

const LINK = "text-neon-glow underline hover:text-whiteout";

export function DesktopDownloadCta() {
  const { t } = useLanguage();
  if (detectOs() !== "macos") {
    return (
      <a href={desktopDownloadUrl()} target="_blank" rel="noopener noreferrer" className={LINK}>
        {t("desktopOnly.cta")}
      </a>
    );
  }
  return (
    <span className="flex flex-col gap-1">
      <span>{t("desktopOnly.cta")}</span>
      <span className="flex gap-3">
        <a href={macArmDownloadUrl()} target="_blank" rel="noopener noreferrer" className={LINK}>
          {t("desktopOnly.macArmOption")}
        </a>
        <a href={macIntelDownloadUrl()} target="_blank" rel="noopener noreferrer" className={LINK}>
          {t("desktopOnly.macIntelOption")}
        </a>
      </span>
    </span>
  );
}
