// The context menu of a lyric row: one entry that adds or removes the verse break before the line.
import { useLanguage } from "../../../frame/i18n/LanguageProvider";
import { useMenuAtPointer } from "./useMenuAtPointer";

export interface VerseBreakMenuProps {
  x: number;
  y: number;
  isVerseStart: boolean;
  onToggle: () => void;
  onClose: () => void;
}

export function VerseBreakMenu({ x, y, isVerseStart, onToggle, onClose }: VerseBreakMenuProps) {
  const { t } = useLanguage();
  const { ref, position } = useMenuAtPointer(x, y, onClose);

  return (
    <div
      ref={ref}
      role="menu"
      className="fixed z-50 rounded border border-graphite-light bg-graphite-deep p-1 shadow-lg"
      style={position}
    >
      <button
        type="button"
        role="menuitem"
        onClick={() => {
          onToggle();
          onClose();
        }}
        className="block w-full cursor-pointer rounded px-3 py-1.5 text-left text-whiteout text-xs hover:bg-graphite-light"
      >
        {t(isVerseStart ? "lyricsInput.btnVerseBreakRemove" : "lyricsInput.btnVerseBreak")}
      </button>
    </div>
  );
}
