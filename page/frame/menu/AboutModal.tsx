// The About box: publisher, support address, version with its changelog, and in the desktop program the
// downloader's version with its update check.
import { Info, Mail } from "lucide-react";
import { useEffect } from "react";
import { create } from "zustand";
import { getYtdlpVersion, selfUpdateYtdlp } from "../../media/youtube/youtubeClient";
import { isDesktop } from "../bridge";
import { useLanguage } from "../i18n/LanguageProvider";
import { Modal } from "../widgets/Modal";
import { APP_VERSION, PUBLISHER_NAME, SUPPORT_EMAIL, sitePageUrl } from "./siteInfo";

type YtdlpCheckStatus = "idle" | "checking" | "updated" | "up-to-date" | "error";

interface AboutState {
  ytdlpVersion: string | null;
  /** The version the last update installed: the "updated" line shows it, whatever a later version query says. */
  updatedVersion: string | null;
  status: YtdlpCheckStatus;
}

/** Kept while the page lives, so the box shows the last check when it opens again. */
export const useAboutStore = create<AboutState>()(() => ({
  ytdlpVersion: null,
  updatedVersion: null,
  status: "idle",
}));

async function refreshYtdlpVersion(): Promise<void> {
  useAboutStore.setState({ ytdlpVersion: await getYtdlpVersion() });
}

async function checkYtdlpUpdate(): Promise<void> {
  useAboutStore.setState({ status: "checking" });
  const result = await selfUpdateYtdlp();
  if (!result) useAboutStore.setState({ status: "error" });
  else if (result.updated)
    useAboutStore.setState({
      status: "updated",
      ytdlpVersion: result.version,
      updatedVersion: result.version,
    });
  else useAboutStore.setState({ status: "up-to-date" });
}

export interface AboutModalProps {
  open: boolean;
  onClose: () => void;
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-1">
      <span className="text-[11px] text-ash">{label}</span>
      {children}
    </div>
  );
}

export function AboutModal({ open, onClose }: AboutModalProps) {
  const { t, language } = useLanguage();
  const desktop = isDesktop();
  const ytdlpVersion = useAboutStore((s) => s.ytdlpVersion);
  const updatedVersion = useAboutStore((s) => s.updatedVersion);
  const status = useAboutStore((s) => s.status);

  useEffect(() => {
    if (open && desktop) void refreshYtdlpVersion();
  }, [open, desktop]);

  return (
    <Modal
      open={open}
      onClose={onClose}
      titleKey="about.modalTitle"
      icon={<Info size={16} />}
      widthClass="w-[380px] max-w-[92vw]"
    >
      <div className="flex flex-col gap-4 text-sm">
        <Row label={t("about.nameLabel")}>
          <span>{PUBLISHER_NAME}</span>
        </Row>
        <Row label={t("about.emailLabel")}>
          <a href={`mailto:${SUPPORT_EMAIL}`} className="flex items-center gap-1.5 text-neon-glow">
            <Mail size={14} aria-hidden="true" />
            {SUPPORT_EMAIL}
          </a>
        </Row>
        <Row label={t("about.versionLabel")}>
          <a
            href={sitePageUrl(language, "changelog")}
            target="_blank"
            rel="noopener noreferrer"
            data-about="version"
            className="font-mono text-neon-glow"
          >
            v{APP_VERSION}
          </a>
        </Row>
        {desktop && (
          <Row label={t("about.ytdlpVersionLabel")}>
            <div className="flex items-center justify-between gap-2">
              <span data-about="ytdlp-version" className="font-mono">
                {ytdlpVersion ?? t("about.ytdlpVersionUnknown")}
              </span>
              <button
                type="button"
                data-about="ytdlp-check"
                disabled={status === "checking"}
                onClick={() => void checkYtdlpUpdate()}
                className="cursor-pointer rounded-full border border-graphite-light px-3 py-1 text-[11px] text-cloud hover:border-neon-glow hover:text-whiteout disabled:cursor-wait disabled:opacity-60"
              >
                {status === "checking" ? t("about.ytdlpChecking") : t("about.ytdlpCheckUpdateCta")}
              </button>
            </div>
            {status === "up-to-date" && (
              <span data-about="ytdlp-status" className="text-xs text-ash">
                {t("about.ytdlpUpToDate")}
              </span>
            )}
            {status === "updated" && (
              <span data-about="ytdlp-status" className="text-xs text-neon-glow">
                {`${t("about.ytdlpUpdated")} ${updatedVersion ?? ""}`}
              </span>
            )}
            {status === "error" && (
              <span data-about="ytdlp-status" className="text-xs text-system-warning">
                {t("about.ytdlpUpdateError")}
              </span>
            )}
          </Row>
        )}
      </div>
    </Modal>
  );
}
