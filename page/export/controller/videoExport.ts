// The export controller: checks that an export may start, finds the output path, runs a road, reports
// progress into the export store, sends telemetry and shows the outcome.

import { projectLoadEnded } from "../../editor/project/projectLoading";
import { reportVideoExport } from "../../frame/account/telemetry";
import { isDesktop, saveFileDialog } from "../../frame/bridge";
import { type ProjectState, useProjectStore } from "../../frame/store/projectStore";
import { showToast } from "../../frame/widgets/toast";
import { mediaEndOf } from "../../media/mediaSlice";
import { type ExportProgressSink, useExportStore } from "../exportStore";
import type { ExportOutcome, ExportSnapshot, VideoExportOptions } from "../exportTypes";
import {
  dirnameOf,
  exportFileName,
  freeOutputPath,
  rememberWebExportName,
  sanitizeExportName,
  webExportFileName,
} from "../outputName";
import { exportFrameStream } from "../stream/exportFrameStream";
import { simulatedProgress } from "./simulatedProgress";
import { exportSpritePipeline } from "./spriteRoad";

export type ExportPipeline = "native_sprite" | "native_legacy" | "web";

// The store's media end, worked out from the tracks while nothing has set it yet.
function projectDuration(s: ProjectState): number {
  return s.duration > 0 ? s.duration : mediaEndOf(s.tracks);
}

function takeSnapshot(): ExportSnapshot {
  const s = useProjectStore.getState();
  return {
    lines: s.lines,
    tracks: s.tracks,
    styleConfig: s.styleConfig,
    duration: projectDuration(s),
    mediaUrl: s.mediaUrl,
    mediaType: s.mediaType,
    songMeta: s.songMeta,
  };
}

async function exportInPage(
  snapshot: ExportSnapshot,
  sink: ExportProgressSink,
  downloadName: string,
  options: VideoExportOptions,
): Promise<ExportOutcome> {
  const road = await import("../inPage/exportInBrowser");
  return road.exportInBrowser(snapshot, sink, downloadName, options);
}

const seconds = (ms: number) => (ms / 1000).toFixed(1);

// Taken synchronously by the first start and held until that start ends: the store's busy flag is only set
// once the output path is known, and finding it awaits the host, so a second click in between would
// otherwise run a second export into the same path.
let claimed = false;

/** Runs one export; answers the written path on the desktop after a successful export, else null. */
export async function runVideoExport(
  options: VideoExportOptions,
  userId: string | null,
  t: (key: string) => string,
): Promise<string | null> {
  if (claimed || useExportStore.getState().isExporting) return null;
  claimed = true;
  try {
    // A project being loaded replaces the media and revokes the old ones' addresses: the export takes the
    // loaded project, once it is whole.
    await projectLoadEnded();
    return await runClaimed(options, userId, t);
  } finally {
    claimed = false;
  }
}

async function runClaimed(
  options: VideoExportOptions,
  userId: string | null,
  t: (key: string) => string,
): Promise<string | null> {
  const project = useProjectStore.getState();
  const store = useExportStore.getState();
  const duration = projectDuration(project);
  if (!(duration > 0)) return null;
  store.setLastExportedPath(null);
  const alpha = Boolean(options.alpha);
  const desktop = isDesktop();
  if (alpha && !desktop) {
    showToast("error", "export.alphaWebUnsupported");
    return null;
  }
  const base = sanitizeExportName(options.filenameBase ?? "");
  const report = reportVideoExport({
    alpha,
    resolution: options.resolution ?? "auto",
    mediaDurationSeconds: duration,
    userId,
  });

  let outputPath = "";
  if (desktop) {
    const dir = store.outputDir;
    if (dir) {
      try {
        outputPath = await freeOutputPath(dir, base, alpha);
      } catch (error) {
        console.error("Failed to resolve export output path:", error);
        report("failed", "output_path", null, error);
        showToast("error", "export.outputPathError");
        return null;
      }
    } else {
      let chosen: string | null;
      try {
        chosen = await saveFileDialog({
          title: t("videoExport.saveDialogTitle"),
          defaultPath: exportFileName(base, alpha),
          filters: [
            alpha
              ? { name: "QuickTime (alpha)", extensions: ["mov"] }
              : { name: "MP4 Video", extensions: ["mp4"] },
          ],
        });
      } catch (error) {
        console.error("Failed to open export save dialog:", error);
        report("failed", "save_dialog", null, error);
        showToast("error", "export.outputPathError");
        return null;
      }
      if (!chosen) {
        report("cancelled");
        return null;
      }
      outputPath = chosen;
      store.setOutputDir(dirnameOf(chosen));
    }
  }

  store.begin();
  const stopCreep = simulatedProgress((p) => useExportStore.getState().setProgress(p));
  const sink: ExportProgressSink = {
    onProgress: (p) => useExportStore.getState().setProgress(p),
    isCancelled: () => useExportStore.getState().isCancelled(),
  };
  const snapshot = takeSnapshot();
  console.log(
    `[export] pipeline: ${desktop ? "native (sprite + ffmpeg)" : "web (WebCodecs)"}${alpha ? " (alpha)" : ""}`,
  );
  const started = performance.now();
  const logOutcome = (outcome: ExportOutcome) =>
    console.log(
      `[export] ${outcome} in ${seconds(performance.now() - started)}s (media duration ${duration.toFixed(1)}s)`,
    );
  let pipeline: ExportPipeline = desktop ? "native_sprite" : "web";
  const downloadName = webExportFileName(base, alpha);
  try {
    let outcome: ExportOutcome;
    if (desktop && alpha) {
      outcome = await exportSpritePipeline(snapshot, sink, outputPath, options);
    } else if (desktop) {
      try {
        outcome = await exportSpritePipeline(snapshot, sink, outputPath, options);
      } catch (error) {
        if (sink.isCancelled()) throw error;
        console.warn("[export] sprite pipeline failed, falling back to legacy streamer:", error);
        pipeline = "native_legacy";
        outcome = await exportFrameStream(snapshot, sink, outputPath, options);
      }
    } else {
      outcome = await exportInPage(snapshot, sink, downloadName, options);
    }
    logOutcome(outcome);
    if (outcome === "cancelled") {
      report("cancelled", null, pipeline);
      return null;
    }
    report("succeeded", null, pipeline);
    useExportStore.getState().setProgress(100);
    if (desktop) {
      useExportStore.getState().setLastExportedPath(outputPath);
      showToast("success", "export.savedTo", outputPath);
      return outputPath;
    }
    rememberWebExportName(downloadName);
    showToast("success", "export.exportSuccess");
    return null;
  } catch (error) {
    // A road that the user cancelled may stop on a host error on its way out (an upload refused, a cancel
    // answered with an error): the user asked for a cancel and gets one.
    if (sink.isCancelled()) {
      console.warn("[export] the cancelled export stopped with an error:", error);
      logOutcome("cancelled");
      report("cancelled", null, pipeline);
      return null;
    }
    console.error("Video export failed:", error);
    report("failed", "export_pipeline", pipeline, error);
    useExportStore.getState().fail();
    return null;
  } finally {
    stopCreep();
    useExportStore.getState().finish();
  }
}
