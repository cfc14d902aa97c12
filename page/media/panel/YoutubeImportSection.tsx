// The YouTube part of the media panel: the import panel and, under it, the subtitle picker.
import { useState } from "react";
import { desktopOnly } from "../../frame/web/DesktopOnlyTooltip";
import { YoutubeImportPanel } from "./YoutubeImportPanel";
import { YoutubeSubtitlePicker } from "./YoutubeSubtitlePicker";

export interface YoutubeImportSectionProps {
  onImported: (file: File) => void | Promise<void>;
}

export function YoutubeImportSection({ onImported }: YoutubeImportSectionProps) {
  const [url, setUrl] = useState("");
  const [lastImport, setLastImport] = useState("");
  return desktopOnly(
    <div className="flex flex-col gap-3" data-youtube="section">
      <YoutubeImportPanel
        url={url}
        onUrlChange={setUrl}
        onImported={async (file) => {
          setLastImport(url.trim());
          await onImported(file);
        }}
      />
      <YoutubeSubtitlePicker inputUrl={url} autoUrl={lastImport} />
    </div>,
  );
}
