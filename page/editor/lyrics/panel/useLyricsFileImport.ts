// Reading a lyric or subtitle file the user picks; a bilingual SRT or WebVTT first asks which side is sung.
// Shared by the lyrics panel and the timeline's lyrics slot.
import { type ChangeEvent, type RefObject, useCallback, useRef, useState } from "react";
import { showToast } from "../../../frame/widgets/toast";
import { parseLyricFile } from "../../../media/subtitles/parseLyricFile";
import { detectBilingualSubtitles } from "../../../media/subtitles/subtitleCues";
import type { SubtitleSide } from "../../../media/subtitles/types";
import type { ImportedLyrics } from "../imported";

export const LYRIC_FILE_ACCEPT = ".txt,.srt,.vtt,.lrc,.ass,text/plain,text/vtt,application/x-subrip";

export interface PendingBilingual {
  rawText: string;
  name: string;
  sampleNative: string;
  sampleLatin: string;
}

export interface LyricsFileImport {
  inputRef: RefObject<HTMLInputElement | null>;
  openPicker: () => void;
  handleChange: (event: ChangeEvent<HTMLInputElement>) => Promise<void>;
  pending: PendingBilingual | null;
  handlePick: (side: SubtitleSide) => void;
  handleCancel: () => void;
  isReading: boolean;
}

// The readers' result, refusing a file that yields no text at all.
function readLyrics(text: string, name: string, side?: SubtitleSide): ImportedLyrics {
  const imported = parseLyricFile(text, name, side);
  if (imported.text.trim() === "") throw new Error("No lyric cues found");
  return imported;
}

function failed(error: unknown): void {
  console.error(error);
  showToast("error", "lyricsInput.importFailed", error instanceof Error ? error.message : String(error));
}

export function useLyricsFileImport(onImport: (imported: ImportedLyrics) => void): LyricsFileImport {
  const inputRef = useRef<HTMLInputElement | null>(null);
  const [pending, setPending] = useState<PendingBilingual | null>(null);
  const [isReading, setIsReading] = useState(false);
  const onImportRef = useRef(onImport);
  onImportRef.current = onImport;

  const openPicker = useCallback(() => inputRef.current?.click(), []);

  const handleChange = useCallback(async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    // Reset, so that choosing the same file again still reports a change.
    input.value = "";
    if (!file) return;
    setPending(null);
    setIsReading(true);
    try {
      const text = await file.text();
      if (/\.(srt|vtt)$/i.test(file.name)) {
        const detection = detectBilingualSubtitles(text);
        if (detection.bilingual) {
          setPending({
            rawText: text,
            name: file.name,
            sampleNative: detection.sampleNative,
            sampleLatin: detection.sampleLatin,
          });
          return;
        }
      }
      onImportRef.current(readLyrics(text, file.name));
    } catch (error) {
      failed(error);
    } finally {
      setIsReading(false);
    }
  }, []);

  const handlePick = useCallback(
    (side: SubtitleSide) => {
      if (!pending) return;
      try {
        onImportRef.current(readLyrics(pending.rawText, pending.name, side));
      } catch (error) {
        failed(error);
      } finally {
        setPending(null);
      }
    },
    [pending],
  );

  const handleCancel = useCallback(() => setPending(null), []);

  return { inputRef, openPicker, handleChange, pending, handlePick, handleCancel, isReading };
}
