// The context menu of a lyric row: one entry that adds or removes the verse break before the line.
import { useLayoutEffect, useRef, useState } from "react";
import { useLanguage } from "../../../frame/i18n/LanguageProvider";
import { useDismiss } from "../../../frame/widgets/useDismiss";
import { placeInWindow } from "./placeInWindow";

export interface VerseBreakMenuProps {
  x: number;
  y: number;
  isVerseStart: boolean;
  onToggle: () => void;
  onClose: () => void;
}

export function VerseBreakMenu({ x, y, isVerseStart, onToggle, onClose }: VerseBreakMenuProps) {
  const { t } = useLanguage();
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState({ left: x, top: y });
  useDismiss(ref, { enabled: true, onDismiss: onClose });
  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (box) setPosition(placeInWindow(x, y, box.width, box.height));
  }, [x, y]);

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
