// The media import panel: a drop zone and file picker for audio and video, and the YouTube import.
import { LoaderCircle, Upload, X } from "lucide-react";
import { type DragEvent, useRef, useState } from "react";
import { isDesktop } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector, useProjectStore } from "../../frame/store/projectStore";
import { takeDroppedFiles } from "../droppedFiles";
import { releaseUntakenCopy } from "../playbackAddress";
import { pickMediaFiles } from "./importRules";
import { YoutubeImportSection } from "./YoutubeImportSection";

export interface MediaSelectorProps {
  onMediaLoaded: (file: File) => void;
  onClose: () => void;
}

const selectTracks = (view: { tracks: { type: string }[] }) => view.tracks;

export function MediaSelector({ onMediaLoaded, onClose }: MediaSelectorProps) {
  const { t } = useLanguage();
  const tracks = useProjectSelector(selectTracks);
  const inputRef = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  // Dropped files being read in and added: a big video takes seconds.
  const [readingDrop, setReadingDrop] = useState(false);
  const hasVideo = tracks.some((track) => track.type === "video");

  const addFile = async (file: File) => {
    await useProjectStore.getState().addTrack(file);
    onMediaLoaded(file);
  };

  const addFiles = async (files: readonly File[]) => {
    for (const file of pickMediaFiles(files)) await addFile(file);
  };

  // The window's engine gives a drop no files (see droppedFiles.ts): the shell has them.
  const addDroppedFiles = async () => {
    setReadingDrop(true);
    let files: File[] = [];
    try {
      files = await takeDroppedFiles();
      await addFiles(files);
    } finally {
      for (const file of files) releaseUntakenCopy(file);
      setReadingDrop(false);
    }
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const files = [...event.dataTransfer.files];
    if (files.length > 0 || !isDesktop()) void addFiles(files);
    else
      addDroppedFiles().catch((error) =>
        console.error(`the dropped files could not be added: ${String(error)}`),
      );
  };

  return (
    <div className="flex flex-col gap-4 p-4" data-media="selector">
      <div className="flex items-center gap-2">
        <h2 className="flex-1 text-sm font-medium text-whiteout">{t("mediaSelector.title")}</h2>
        {tracks.length > 0 && (
          <span className="text-[11px] text-ash" data-media="count">
            {`${tracks.length} ${t("mediaSelector.channels")}`}
          </span>
        )}
        <button
          type="button"
          onClick={onClose}
          title={t("mediaSelector.close")}
          aria-label={t("mediaSelector.close")}
          className="cursor-pointer rounded p-1 text-ash hover:text-whiteout"
        >
          <X size={14} />
        </button>
      </div>
      <button
        type="button"
        onClick={() => inputRef.current?.click()}
        onDragOver={(e) => {
          e.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={onDrop}
        data-media="drop-zone"
        data-dragging={dragging || undefined}
        aria-busy={readingDrop || undefined}
        className={`flex cursor-pointer flex-col items-center gap-2 rounded border border-dashed px-4 py-6 text-center transition-colors ${
          dragging ? "border-neon-glow bg-neon-muted/20" : "border-graphite-light hover:border-neon-glow"
        }`}
      >
        {readingDrop ? (
          <LoaderCircle size={20} className="animate-spin text-neon-glow" />
        ) : (
          <Upload size={20} className="text-neon-glow" />
        )}
        <span className="text-xs text-whiteout">
          {t(hasVideo ? "mediaSelector.uploadPromptActive" : "mediaSelector.uploadPrompt")}
        </span>
        <span className="text-[11px] text-ash">
          {t(hasVideo ? "mediaSelector.uploadInstructionsActive" : "mediaSelector.uploadInstructions")}
        </span>
      </button>
      <input
        ref={inputRef}
        type="file"
        accept="audio/*,video/*"
        className="hidden"
        data-media="file-input"
        onChange={(event) => {
          const input = event.currentTarget;
          const files = [...(input.files ?? [])];
          input.value = "";
          void addFiles(files);
        }}
      />
      <YoutubeImportSection onImported={addFile} />
    </div>
  );
}
