// The menu of a track lane: replace, mute, delete, trim at the cursor, untrim, and (desktop) reveal.
import { emitSignal, isDesktop } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../frame/store/projectStore";
import { isTrimmed, masterTrackOf } from "../../media/mediaSlice";
import type { MediaTrack } from "../../media/types";
import { useMenuAtPointer } from "../lyrics/panel/useMenuAtPointer";
import { canTrimEnd, canTrimStart } from "./trackMenuRules";

export interface TrackContextMenuProps {
  x: number;
  y: number;
  track: MediaTrack;
  cursorTime: number;
  onClose: () => void;
  onReplace: () => void;
}

export function TrackContextMenu({ x, y, track, cursorTime, onClose, onReplace }: TrackContextMenuProps) {
  const { t } = useLanguage();
  const { ref, position } = useMenuAtPointer(x, y, onClose);

  const run = (action: () => void) => () => {
    action();
    onClose();
  };
  const store = () => useProjectStore.getState();
  const trimStart = canTrimStart(track, cursorTime);
  const trimEnd = canTrimEnd(track, cursorTime);
  const items: { key: string; label: string; title?: string; disabled?: boolean; action: () => void }[] = [
    { key: "import", label: t("timeline.trackMenuImport"), action: onReplace },
    {
      key: "mute",
      label: t(track.isMuted ? "timeline.trackMenuUnmute" : "timeline.trackMenuMute"),
      action: () => store().toggleMuteTrack(track.id),
    },
    { key: "delete", label: t("timeline.trackMenuDelete"), action: () => store().removeTrack(track.id) },
    {
      key: "trim-start",
      label: t("timeline.trackMenuTrimStart"),
      title: t(trimStart ? "timeline.trackMenuTrimStartHint" : "timeline.trackMenuTrimUnavailable"),
      disabled: !trimStart,
      action: () => {
        const isMaster = masterTrackOf(store().tracks)?.id === track.id;
        store().trimTrackStartAtCursor(track.id, cursorTime);
        if (isMaster) emitSignal("mirolune:seek", { time: 0 });
      },
    },
    {
      key: "trim-end",
      label: t("timeline.trackMenuTrimEnd"),
      title: trimEnd ? undefined : t("timeline.trackMenuTrimUnavailable"),
      disabled: !trimEnd,
      action: () => store().trimTrackEndAtCursor(track.id, cursorTime),
    },
    {
      key: "untrim",
      label: t("timeline.trackMenuUntrim"),
      disabled: !isTrimmed(track),
      action: () => store().untrimTrack(track.id),
    },
  ];
  if (isDesktop()) {
    items.push({
      key: "reveal",
      label: t("timeline.trackMenuReveal"),
      title: t("timeline.trackMenuRevealUnavailable"),
      disabled: true,
      action: () => {},
    });
  }

  return (
    <div
      ref={ref}
      role="menu"
      // The menu lies inside the lane, which seeks on a press: a press on the menu is the menu's alone.
      onMouseDown={(event) => event.stopPropagation()}
      className="fixed z-50 min-w-48 rounded border border-graphite-light bg-graphite-deep p-1 shadow-lg"
      style={position}
    >
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          role="menuitem"
          title={item.title}
          disabled={item.disabled}
          onClick={run(item.action)}
          className="block w-full cursor-pointer rounded px-3 py-1.5 text-left text-whiteout text-xs hover:bg-graphite-light disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-transparent"
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
