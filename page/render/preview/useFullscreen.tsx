// Fullscreen of the preview box, following the document's fullscreen element.
import { Maximize, Minimize } from "lucide-react";
import { type RefObject, useCallback, useEffect, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";

export function useFullscreen(elementRef: RefObject<HTMLElement | null>): {
  isFullscreen: boolean;
  toggleFullscreen: () => void;
} {
  const [isFullscreen, setIsFullscreen] = useState(false);
  useEffect(() => {
    const onChange = () => setIsFullscreen(document.fullscreenElement !== null);
    document.addEventListener("fullscreenchange", onChange);
    return () => document.removeEventListener("fullscreenchange", onChange);
  }, []);
  const toggleFullscreen = useCallback(() => {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch((error) => console.warn("Leaving fullscreen failed:", error));
      return;
    }
    elementRef.current?.requestFullscreen().catch((error) => console.warn("Fullscreen failed:", error));
  }, [elementRef]);
  return { isFullscreen, toggleFullscreen };
}

export function FullscreenButton({
  isFullscreen,
  onToggle,
}: {
  isFullscreen: boolean;
  onToggle: () => void;
}) {
  const { t } = useLanguage();
  const label = t(isFullscreen ? "preview.exitFullscreen" : "preview.fullscreen");
  return (
    <button
      type="button"
      data-fullscreen-button
      title={label}
      aria-label={label}
      onClick={onToggle}
      className="absolute right-2 bottom-2 z-20 flex h-8 w-8 items-center justify-center rounded bg-blackout/60 text-whiteout opacity-0 transition-all-custom hover:bg-blackout/80 focus:opacity-100 group-hover:opacity-100"
    >
      {isFullscreen ? <Minimize size={16} /> : <Maximize size={16} />}
    </button>
  );
}
