// The header's media button and its import panel.
import { FolderInput } from "lucide-react";
import { useRef, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector } from "../../frame/store/projectStore";
import { useDismiss } from "../../frame/widgets/useDismiss";
import { MediaSelector } from "./MediaSelector";

export interface MediaButtonProps {
  onMediaLoaded: (file: File) => void;
}

const selectTrackCount = (view: { tracks: unknown[] }) => view.tracks.length;

export function MediaButton({ onMediaLoaded }: MediaButtonProps) {
  const { t } = useLanguage();
  const trackCount = useProjectSelector(selectTrackCount);
  const [open, setOpen] = useState(false);
  // The panel is made on the first opening and then only hidden, so a running import keeps its state.
  const [made, setMade] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  useDismiss(rootRef, { enabled: open, onDismiss: () => setOpen(false) });

  const toggle = () => {
    setMade(true);
    setOpen((was) => !was);
  };

  const accent = trackCount === 0;
  return (
    <div ref={rootRef} className="relative">
      <button
        type="button"
        data-tour-target="import-media"
        title={t("mediaSelector.title")}
        aria-expanded={open}
        onClick={toggle}
        className={`relative flex cursor-pointer items-center gap-2 rounded px-3 py-1.5 text-xs font-medium ${
          accent
            ? `bg-neon-glow text-blackout hover:opacity-90 ${open ? "" : "animate-glow-pulse"}`
            : "border border-graphite-light text-cloud hover:text-whiteout"
        }`}
      >
        <FolderInput size={14} />
        {t("mediaSelector.headerButton")}
        {trackCount > 0 && (
          <span
            data-media="badge"
            className="absolute -top-1.5 -right-1.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-neon-glow px-1 text-[10px] font-bold text-blackout"
          >
            {trackCount}
          </span>
        )}
      </button>
      {made && (
        <div
          data-media="popover"
          hidden={!open}
          className="absolute top-full right-0 z-50 mt-2 max-h-[80vh] w-[380px] max-w-[92vw] overflow-y-auto rounded border border-graphite-light bg-graphite-deep shadow-lg"
        >
          <MediaSelector onMediaLoaded={onMediaLoaded} onClose={() => setOpen(false)} />
        </div>
      )}
    </div>
  );
}
