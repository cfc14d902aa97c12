// The live karaoke preview in the centre pane: the stage sized to the frame's aspect, the master media
// element (the song's clock, and the background for a video), the other tracks' players, the sync overlay,
// fullscreen, and the sync control bar under it.
import { type MouseEvent, type RefObject, useMemo, useRef } from "react";
import { SyncOverlay } from "../../editor/sync/SyncOverlay";
import { TransportBar } from "../../editor/sync/TransportBar";
import { useSyncController } from "../../editor/sync/useSyncController";
import { timelineDuration } from "../../editor/timeline/timelineDuration";
import { resolveAspect } from "../../export/frameSize";
import { type ProjectView, useProjectSelector } from "../../frame/store/projectStore";
import { MasterMedia } from "../../media/clock/MasterMedia";
import { SecondaryAudioPlayers } from "../../media/clock/SecondaryAudioPlayer";
import { useFreeClock } from "../../media/clock/useFreeClock";
import { useSeekSignal } from "../../media/clock/useSeekSignal";
import { designHeightFor } from "../scheduler";
import { CanvasPlayer } from "./CanvasPlayer";
import { FullscreenButton, useFullscreen } from "./useFullscreen";

export interface KaraokePreviewProps {
  videoRef: RefObject<HTMLVideoElement | null>;
}

const selectPreview = (s: ProjectView) => ({
  lines: s.lines,
  isPlaying: s.isPlaying,
  duration: s.duration,
  mediaUrl: s.mediaUrl,
  mediaType: s.mediaType,
  styleConfig: s.styleConfig,
  videoAspect: s.videoAspect,
});

/**
 * Whether a double-click on this target toggles fullscreen: only on the stage itself, not on a lyric element
 * and not on the controls over it (a quick second press of play or record is not a fullscreen request).
 */
export function doubleClickTogglesFullscreen(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return true;
  for (let el: Element | null = target; el; el = el.parentElement) {
    if (el.getAttribute("data-preview-el")?.startsWith("lyric-")) return false;
    if (el.hasAttribute("data-preview-controls") || el.tagName === "BUTTON") return false;
  }
  return true;
}

export function KaraokePreview({ videoRef }: KaraokePreviewProps) {
  const view = useProjectSelector(selectPreview);
  const { lines, isPlaying, duration, mediaUrl, mediaType, styleConfig, videoAspect } = view;
  const hasMedia = mediaUrl !== null;
  const playable = timelineDuration(lines, duration, hasMedia);
  const sync = useSyncController(videoRef, playable);
  useFreeClock(isPlaying, hasMedia, playable);
  useSeekSignal(videoRef);

  const aspect = resolveAspect(
    styleConfig,
    styleConfig.bgType === "video" && mediaType === "video" ? videoAspect : null,
  );
  const designHeight = designHeightFor(aspect);
  const fullscreenRef = useRef<HTMLDivElement>(null);
  const { isFullscreen, toggleFullscreen } = useFullscreen(fullscreenRef);

  const onDoubleClick = (event: MouseEvent<HTMLDivElement>) => {
    if (doubleClickTogglesFullscreen(event.target)) toggleFullscreen();
  };

  const controls = useMemo(
    () => (
      <TransportBar
        isPlaying={isPlaying}
        isRecording={sync.isRecording}
        mediaUrl={mediaUrl}
        canPlay={playable > 0}
        syncMode={sync.syncMode}
        onTogglePlay={sync.handleTogglePlay}
        onToggleRecord={sync.handleToggleRecord}
        onSyncModeChange={sync.setSyncMode}
      />
    ),
    [isPlaying, sync, mediaUrl, playable],
  );

  const boxWidth = isFullscreen
    ? `min(100vw, calc(100vh * ${aspect}))`
    : `min(100%, calc((100cqh - 56px) * ${aspect}))`;

  return (
    <div
      data-preview-root
      className="flex h-full w-full flex-col items-center justify-center"
      style={{ containerType: "size" }}
    >
      <div
        ref={fullscreenRef}
        data-preview-fullscreen
        className={isFullscreen ? "flex items-center justify-center bg-black" : "flex w-full justify-center"}
        style={
          {
            "--preview-aspect": aspect,
            ...(isFullscreen ? { width: "100vw", height: "100vh" } : {}),
          } as React.CSSProperties
        }
      >
        <div
          data-preview-box
          className="group relative overflow-hidden rounded bg-black"
          style={{
            width: boxWidth,
            aspectRatio: String(aspect),
            boxShadow: "inset 0 0 0 1px #303236",
            background: "#000",
            transition: "width 0.2s, aspect-ratio 0.2s",
          }}
          onDoubleClick={onDoubleClick}
        >
          <MasterMedia mediaRef={videoRef} />
          <CanvasPlayer
            lines={lines}
            mediaType={mediaType}
            styleConfig={styleConfig}
            isRecording={sync.isRecording}
            designHeight={designHeight}
          />
          <SecondaryAudioPlayers />
          <SyncOverlay
            isRecording={sync.isRecording}
            isSyncComplete={sync.isSyncComplete}
            currentLine={sync.currentLine}
            nextLineText={sync.nextLineText}
            syncMode={sync.syncMode}
          />
          {isFullscreen && (
            <div
              data-preview-controls
              className="-translate-x-1/2 absolute bottom-2 left-1/2 z-20 opacity-0 transition-all-custom focus-within:opacity-100 group-hover:opacity-100"
            >
              {controls}
            </div>
          )}
          <FullscreenButton isFullscreen={isFullscreen} onToggle={toggleFullscreen} />
        </div>
      </div>
      {!isFullscreen && controls}
    </div>
  );
}
