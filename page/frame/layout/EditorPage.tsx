// The editor screen: header, three panes side by side and the timeline, with drag handles between. A
// drawing fault in one pane stays in that pane.
import { lazy, type ReactNode, Suspense, useEffect, useRef } from "react";
import { LyricsInput } from "../../editor/lyrics/panel/LyricsInput";
import { useUndoRedoShortcuts } from "../../editor/lyrics/undoRedo";
import { useLineFollow } from "../../editor/sync/useLineFollow";
import { Timeline } from "../../editor/timeline/Timeline";
import { useAnalyzeMediaEvent, useAudioAnalysis } from "../../media/analysis/useAudioAnalysis";
import { KaraokePreview } from "../../render/preview/KaraokePreview";
import { StyleConfigurator } from "../../render/style/StyleConfigurator";
import { useProjectStore } from "../store/projectStore";
import { AppHeader } from "./AppHeader";
import { HEADER_HEIGHT_PX } from "./constants";
import { PaneBoundary } from "./PaneBoundary";
import { ResizeHandle } from "./ResizeHandle";
import { usePanelLayout } from "./usePanelLayout";

const selectMediaUrl = (view: { mediaUrl: string | null }) => view.mediaUrl;

const OnboardingTour = lazy(() => import("../tour/OnboardingTour"));

// A side pane held at exactly the width its drag handle gives it.
function SidePane({ name, width, children }: { name: string; width: number; children: ReactNode }) {
  return (
    <section
      data-pane={name}
      className="flex shrink-0 flex-col gap-4 overflow-y-auto p-4"
      style={{ width, minWidth: width, maxWidth: width }}
    >
      {children}
    </section>
  );
}

export function EditorPage() {
  const layout = usePanelLayout();
  // The master media element: the preview fills it, the timeline reads it.
  const mediaRef = useRef<HTMLVideoElement | null>(null);
  const { analyzeAudio, clearAnalysis } = useAudioAnalysis();

  // Without a master file the analysis goes. Watched outside rendering: a track added renders no more than it
  // changes.
  useEffect(
    () =>
      useProjectStore.subscribe(
        selectMediaUrl,
        (mediaUrl) => {
          if (!mediaUrl) clearAnalysis();
        },
        { fireImmediately: true },
      ),
    [clearAnalysis],
  );

  // The editor's page-wide keyboard and signal handlers; it adds none of its own.
  useAnalyzeMediaEvent(analyzeAudio);
  useLineFollow();
  useUndoRedoShortcuts();

  return (
    <div className="flex h-screen w-screen flex-col overflow-hidden bg-blackout font-sans text-whiteout">
      <PaneBoundary name="tour" quiet>
        <Suspense fallback={null}>
          <OnboardingTour />
        </Suspense>
      </PaneBoundary>
      <AppHeader onMediaLoaded={analyzeAudio} />
      <div
        className="flex overflow-hidden"
        style={{ height: `calc(100vh - ${HEADER_HEIGHT_PX}px - ${layout.timelineHeight}px)` }}
      >
        <SidePane name="lyrics" width={layout.leftWidth}>
          <PaneBoundary name="lyrics">
            <LyricsInput />
          </PaneBoundary>
        </SidePane>
        <ResizeHandle
          orientation="vertical"
          active={layout.isDraggingLeft}
          onMouseDown={layout.startResizeLeft}
        />
        <section
          data-pane="preview"
          className="flex min-w-0 flex-1 flex-col items-center justify-center overflow-hidden p-6"
        >
          <PaneBoundary name="preview">
            <KaraokePreview videoRef={mediaRef} />
          </PaneBoundary>
        </section>
        <ResizeHandle
          orientation="vertical"
          active={layout.isDraggingRight}
          onMouseDown={layout.startResizeRight}
        />
        <SidePane name="style" width={layout.rightWidth}>
          <PaneBoundary name="style">
            <StyleConfigurator />
          </PaneBoundary>
        </SidePane>
      </div>
      <ResizeHandle
        orientation="horizontal"
        active={layout.isDraggingTimeline}
        onMouseDown={layout.startResizeTimeline}
      />
      <section
        data-pane="timeline"
        className="shrink-0 overflow-hidden"
        style={{ height: layout.timelineHeight }}
      >
        <PaneBoundary name="timeline">
          <Timeline audioRef={mediaRef} height={layout.timelineHeight} />
        </PaneBoundary>
      </section>
    </div>
  );
}
