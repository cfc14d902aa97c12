// The header menu: project, language, updates, feedback and About.
import { FilePlus, Globe, Info, Menu, MessageSquarePlus, MonitorDown, RefreshCw } from "lucide-react";
import { type ReactNode, useRef, useState } from "react";
import { NewProjectDialog } from "../../editor/project/NewProjectDialog";
import { ProjectMenuItems } from "../../editor/project/ProjectMenuItems";
import { readDeviceCredential, useDeviceAccount } from "../account/deviceCredential";
import { useAuthModal, useSessionContext } from "../account/providers";
import { isDesktop } from "../bridge";
import { LanguagePicker } from "../i18n/LanguagePicker";
import { useLanguage } from "../i18n/LanguageProvider";
import { languageList } from "../i18n/languages";
import { useUpdaterStore } from "../updater/useUpdaterStore";
import { DesktopDownloadLink } from "../web/DesktopDownloadLink";
import { useDismiss } from "../widgets/useDismiss";
import { AboutModal } from "./AboutModal";
import { FeedbackModal } from "./FeedbackModal";

type MenuDialog = "newProject" | "language" | "feedback" | "about" | null;

const ENTRY =
  "flex w-full cursor-pointer items-center gap-2.5 px-3.5 py-2 text-left text-xs font-semibold text-whiteout/80 no-underline hover:bg-graphite-light hover:text-whiteout";

interface HeaderMenuItemProps {
  icon: ReactNode;
  label: string;
  onClick: () => void;
  title?: string;
}

function HeaderMenuItem({ icon, label, onClick, title }: HeaderMenuItemProps) {
  return (
    <button type="button" role="menuitem" title={title} onClick={onClick} className={ENTRY}>
      {icon}
      {label}
    </button>
  );
}

function DesktopDownloadMenuItem({ onNavigate }: { onNavigate: () => void }) {
  const { t } = useLanguage();
  if (isDesktop()) return null;
  return (
    <DesktopDownloadLink source="editor_header" onNavigate={onNavigate} className={ENTRY}>
      <MonitorDown size={12} aria-hidden="true" />
      {t("header.downloadDesktop")}
    </DesktopDownloadLink>
  );
}

/** The current language's code as the menu shows it: "EN", "ZH_TW". */
function languageCodeLabel(language: string): string {
  const row = languageList.find((l) => l.code === language) ?? languageList[0];
  return row.code.toUpperCase();
}

export function HeaderMenu() {
  const { t, language } = useLanguage();
  const [open, setOpen] = useState(false);
  const [dialog, setDialog] = useState<MenuDialog>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const desktop = isDesktop();
  const authModal = useAuthModal();
  const { session } = useSessionContext();
  const deviceAccount = useDeviceAccount();
  useDismiss(boxRef, { enabled: open, onDismiss: () => setOpen(false) });

  const act = (fn: () => void) => () => {
    setOpen(false);
    fn();
  };

  const openFeedback = () => {
    if (desktop) {
      if (deviceAccount.userId !== null && readDeviceCredential() !== null) setDialog("feedback");
      else authModal.open("device-pairing");
    } else if (session) setDialog("feedback");
    else authModal.open("sign-in");
  };

  const closeDialog = () => setDialog(null);

  return (
    <div ref={boxRef} className="relative">
      <button
        type="button"
        title={t("header.menu")}
        aria-label={t("header.menu")}
        aria-haspopup="menu"
        aria-expanded={open}
        data-header-menu="button"
        onClick={() => setOpen((o) => !o)}
        className="flex h-8 w-8 cursor-pointer items-center justify-center rounded border border-graphite-light bg-blackout text-whiteout/70 hover:border-neon-glow hover:bg-neon-glow/10 hover:text-whiteout"
      >
        <Menu size={14} />
      </button>
      {open && (
        <div
          role="menu"
          data-header-menu="list"
          className="absolute top-full left-0 z-50 mt-2 w-60 rounded border border-graphite-light bg-blackout py-1.5 shadow-lg"
        >
          <HeaderMenuItem
            icon={<FilePlus size={14} />}
            label={t("header.newProject")}
            title={t("header.newProjectTitle")}
            onClick={act(() => setDialog("newProject"))}
          />
          <ProjectMenuItems onDone={() => setOpen(false)} />
          <HeaderMenuItem
            icon={<Globe size={14} />}
            label={`${t("language.menuLabel")} (${languageCodeLabel(language)})`}
            onClick={act(() => setDialog("language"))}
          />
          <DesktopDownloadMenuItem onNavigate={() => setOpen(false)} />
          {desktop && (
            <HeaderMenuItem
              icon={<RefreshCw size={14} />}
              label={t("update.checkMenuLabel")}
              onClick={act(() => useUpdaterStore.getState().reopen())}
            />
          )}
          <HeaderMenuItem
            icon={<MessageSquarePlus size={14} />}
            label={t("feedback.button")}
            onClick={act(openFeedback)}
          />
          <HeaderMenuItem
            icon={<Info size={14} />}
            label={t("about.button")}
            onClick={act(() => setDialog("about"))}
          />
        </div>
      )}
      <NewProjectDialog open={dialog === "newProject"} onClose={closeDialog} />
      <LanguagePicker open={dialog === "language"} onClose={closeDialog} />
      <FeedbackModal open={dialog === "feedback"} onClose={closeDialog} />
      <AboutModal open={dialog === "about"} onClose={closeDialog} />
    </div>
  );
}
