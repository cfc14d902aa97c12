// The editor screen: header, three panes side by side and the timeline, with drag handles between.
import { useEffect } from "react";
import { useUndoRedoShortcuts } from "../../editor/lyrics/undoRedo";
import { useLineFollow } from "../../editor/sync/useLineFollow";
import { useAnalyzeMediaEvent, useAudioAnalysis } from "../../media/analysis/useAudioAnalysis";
import { useProjectSelector } from "../store/projectStore";
import { AppHeader } from "./AppHeader";
import { HEADER_HEIGHT_PX } from "./constants";
import { ResizeHandle } from "./ResizeHandle";
import { usePanelLayout } from "./usePanelLayout";

const selectMediaUrl = (view: { mediaUrl: string | null }) => view.mediaUrl;

// A side pane held at exactly the width its drag handle gives it.
function SidePane({ name, width }: { name: string; width: number }) {
  return (
    <section
      data-pane={name}
      className="flex shrink-0 flex-col gap-4 overflow-y-auto p-4"
      style={{ width, minWidth: width, maxWidth: width }}
    />
  );
}

export function EditorPage() {
  const mediaUrl = useProjectSelector(selectMediaUrl);
  const layout = usePanelLayout();
  const { analyzeAudio, clearAnalysis } = useAudioAnalysis();

  useEffect(() => {
    if (!mediaUrl) clearAnalysis();
  }, [mediaUrl, clearAnalysis]);

  // The editor's page-wide keyboard and signal handlers; it adds none of its own.
  useAnalyzeMediaEvent(analyzeAudio);
  useLineFollow();
  useUndoRedoShortcuts();

  return (
    <div className="flex h-screen w-screen flex-col overflow-hidden bg-blackout font-sans text-whiteout">
      <AppHeader onMediaLoaded={analyzeAudio} />
      <div
        className="flex overflow-hidden"
        style={{ height: `calc(100vh - ${HEADER_HEIGHT_PX}px - ${layout.timelineHeight}px)` }}
      >
        <SidePane name="lyrics" width={layout.leftWidth} />
        <ResizeHandle
          orientation="vertical"
          active={layout.isDraggingLeft}
          onMouseDown={layout.startResizeLeft}
        />
        <section
          data-pane="preview"
          className="flex min-w-0 flex-1 flex-col items-center justify-center overflow-hidden p-6"
        />
        <ResizeHandle
          orientation="vertical"
          active={layout.isDraggingRight}
          onMouseDown={layout.startResizeRight}
        />
        <SidePane name="style" width={layout.rightWidth} />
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
      />
    </div>
  );
}
