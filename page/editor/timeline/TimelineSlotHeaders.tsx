// The header column of the timeline: a header per media slot and the lyrics slot's import button.
import { Film, Music, Trash2, Upload } from "lucide-react";
import { forwardRef, useRef } from "react";
import { emitSignal } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../frame/store/projectStore";
import type { MediaTrack, MediaType } from "../../media/types";
import { LyricsFilePicker } from "../lyrics/panel/LyricsFilePicker";
import { useLyricsFileImport } from "../lyrics/panel/useLyricsFileImport";
import { MediaFileInput } from "./mediaFileInput";

export const HEADER_WIDTH_PX = 180;
export const EMPTY_SLOT_HEIGHT_PX = 32;

export interface TimelineSlot {
  kind: MediaType;
  track: MediaTrack | null;
  height: number;
}

export function TrackHeader({ track }: { track: MediaTrack }) {
  const { t } = useLanguage();
  const store = () => useProjectStore.getState();
  const Icon = track.type === "video" ? Film : Music;
  return (
    <div className="flex h-full flex-col justify-center gap-2 px-3" data-track-header={track.type}>
      <div className="flex items-center gap-2">
        <Icon size={14} className="shrink-0 text-neon-glow" />
        <span className="min-w-0 flex-1 truncate text-cloud text-xs" title={track.name}>
          {track.name}
        </span>
        <button
          type="button"
          title={t("mediaSelector.tooltipRemove")}
          aria-label={t("mediaSelector.tooltipRemove")}
          onClick={() => store().removeTrack(track.id)}
          className="cursor-pointer text-ash hover:text-system-warning"
        >
          <Trash2 size={12} />
        </button>
      </div>
      <div className="flex items-center gap-2">
        <input
          type="range"
          min={0}
          max={1}
          step={0.1}
          value={track.volume}
          aria-label="volume"
          onChange={(event) => store().updateTrackVolume(track.id, Number(event.target.value))}
          className="min-w-0 flex-1 accent-neon-glow"
        />
        <button
          type="button"
          title={t("mediaSelector.tooltipMute")}
          aria-label={t("mediaSelector.tooltipMute")}
          aria-pressed={track.isMuted}
          onClick={() => store().toggleMuteTrack(track.id)}
          className={`h-5 w-5 cursor-pointer rounded font-bold text-[10px] ${
            track.isMuted
              ? "bg-system-warning text-whiteout"
              : "bg-graphite-light text-cloud hover:text-whiteout"
          }`}
        >
          M
        </button>
      </div>
    </div>
  );
}

export function EmptySlotButton({ kind }: { kind: MediaType }) {
  const { t } = useLanguage();
  const inputRef = useRef<HTMLInputElement | null>(null);
  const label = t(kind === "video" ? "timeline.importVideo" : "timeline.importAudio");
  return (
    <>
      <button
        type="button"
        title={label}
        data-empty-slot={kind}
        onClick={() => inputRef.current?.click()}
        className="flex h-full w-full cursor-pointer items-center gap-2 px-3 text-ash text-xs hover:text-neon-glow"
      >
        {kind === "video" ? <Film size={12} /> : <Music size={12} />}
        {label}
      </button>
      <MediaFileInput kind={kind} inputRef={inputRef} />
    </>
  );
}

export function LyricsSlotHeader({ lineCount }: { lineCount: number }) {
  const { t } = useLanguage();
  const importer = useLyricsFileImport((imported) => emitSignal("mirolune:lyrics-text", { imported }));
  return (
    <>
      <button
        type="button"
        title={t("lyricsInput.btnImport")}
        disabled={importer.isReading}
        onClick={importer.openPicker}
        data-lyrics-slot=""
        className="flex h-full w-full cursor-pointer items-start gap-2 px-3 pt-3 text-left text-cloud text-xs hover:text-neon-glow disabled:cursor-wait"
      >
        <Upload size={12} className="mt-0.5 shrink-0" />
        <span>
          {t("timeline.lyricsSlot")}
          {lineCount > 0 && ` · ${lineCount} ${t("timeline.lyricsLines")}`}
        </span>
      </button>
      <LyricsFilePicker importer={importer} />
    </>
  );
}

export const TimelineSlotHeaders = forwardRef<
  HTMLDivElement,
  { slots: TimelineSlot[]; lyricsHeight: number; lineCount: number }
>(function TimelineSlotHeaders({ slots, lyricsHeight, lineCount }, ref) {
  return (
    <div
      ref={ref}
      className="shrink-0 overflow-hidden border-graphite-light border-r bg-graphite-deep"
      style={{ width: HEADER_WIDTH_PX }}
    >
      {slots.map((slot) => (
        <div key={slot.kind} className="border-graphite-light border-b" style={{ height: slot.height }}>
          {slot.track ? <TrackHeader track={slot.track} /> : <EmptySlotButton kind={slot.kind} />}
        </div>
      ))}
      <div style={{ height: lyricsHeight }}>
        <LyricsSlotHeader lineCount={lineCount} />
      </div>
    </div>
  );
});
