// One track's lane: its waveform (with the ruler on the first lane), the analysing cover, seeking with the
// pointer and the track menu on a right click.
import { memo, type MouseEvent as ReactMouseEvent, type RefObject, useRef, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../frame/store/projectStore";
import type { MediaTrack } from "../../media/types";
import { describeUnplayable } from "../../media/unplayable";
import { MediaFileInput } from "./mediaFileInput";
import { TrackContextMenu } from "./TrackContextMenu";
import { RULER_HEIGHT_PX, WaveformViewport } from "./WaveformCanvas";

export const TRACK_LANE_HEIGHT_PX = 96;

export interface TrackLaneProps {
  track: MediaTrack;
  duration: number;
  zoom: number;
  containerWidth: number;
  totalWidth: number;
  showRuler: boolean;
  scrollRef: RefObject<HTMLDivElement | null>;
  onSeekPress: (event: ReactMouseEvent) => void;
}

// Memoised: the pane re-renders on every line edit or stamp, none of which changes a lane (or needs its
// waveform drawn again).
export const TrackLane = memo(function TrackLane({
  track,
  duration,
  zoom,
  containerWidth,
  totalWidth,
  showRuler,
  scrollRef,
  onSeekPress,
}: TrackLaneProps) {
  const { t } = useLanguage();
  const [menu, setMenu] = useState<{ x: number; y: number; cursor: number } | null>(null);
  const replaceRef = useRef<HTMLInputElement | null>(null);

  const onContextMenu = (event: ReactMouseEvent<HTMLDivElement>) => {
    const top = event.currentTarget.getBoundingClientRect().top;
    // The ruler keeps the browser's own menu.
    if (showRuler && event.clientY - top < RULER_HEIGHT_PX) return;
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, cursor: useProjectStore.getState().currentTime });
  };

  return (
    <div
      data-track-lane={track.type}
      className="relative overflow-hidden border-graphite-light border-b"
      style={{ width: totalWidth, height: TRACK_LANE_HEIGHT_PX }}
      onMouseDown={onSeekPress}
      onContextMenu={onContextMenu}
    >
      <WaveformViewport
        scrollRef={scrollRef}
        waveformData={track.waveformData}
        duration={duration}
        zoom={zoom}
        containerWidth={containerWidth}
        containerHeight={TRACK_LANE_HEIGHT_PX}
        showRuler={showRuler}
        audibleStartSec={track.offset}
        audibleEndSec={track.offset + track.duration}
        nativeShiftSec={track.originalOffset}
      />
      {/* Presses go through to the lane beneath: one that landed on the cover as the analysis ended, the cover gone
          between its pointer and mouse events, was lost (the engine sent no mouse press). */}
      {track.isAnalyzingWaveform && (
        <div
          className="pointer-events-none absolute inset-0 flex items-center justify-center gap-2 bg-blackout/60 text-cloud text-xs"
          data-analysing=""
        >
          <span className="h-3 w-3 animate-spin rounded-full border-2 border-neon-glow border-t-transparent" />
          {t("timeline.generatingWaveform")}
        </div>
      )}
      {track.playbackError && (
        <div
          className="absolute top-1 right-1 max-w-[60%] truncate rounded bg-blackout/80 px-2 py-0.5 text-[11px] text-system-warning"
          title={describeUnplayable(track.playbackError, t)}
          data-track-unplayable={track.playbackError.kind}
        >
          {`${t("mediaSelector.cannotPlay")}: ${describeUnplayable(track.playbackError, t)}`}
        </div>
      )}
      <MediaFileInput kind={track.type} inputRef={replaceRef} />
      {menu && (
        <TrackContextMenu
          x={menu.x}
          y={menu.y}
          track={track}
          cursorTime={menu.cursor}
          onClose={() => setMenu(null)}
          onReplace={() => replaceRef.current?.click()}
        />
      )}
    </div>
  );
});
