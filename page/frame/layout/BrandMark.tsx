// The logo and word mark at the start of the header.
import { isDesktop } from "../bridge";
import { useLanguage } from "../i18n/LanguageProvider";
import { siteHomePath } from "./siteLanguages";

function Mark() {
  return (
    <>
      <img
        src="/favicon_io/android-chrome-192x192.png"
        alt="MiroLune"
        width={24}
        height={24}
        className="h-6 w-6 rounded"
      />
      <span className="text-base font-bold tracking-tight">
        <span className="text-whiteout">Miro</span>
        <span className="text-neon-glow">Lune</span>
      </span>
    </>
  );
}

export function BrandMark() {
  const { language, t } = useLanguage();
  if (isDesktop()) {
    return (
      <div className="flex items-center gap-3">
        <Mark />
      </div>
    );
  }
  return (
    <a
      href={siteHomePath(language)}
      title={t("header.brandHome")}
      className="flex items-center gap-3 hover:opacity-80"
    >
      <Mark />
    </a>
  );
}
