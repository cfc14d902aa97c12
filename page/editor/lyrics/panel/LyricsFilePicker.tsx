// The hidden file input of a lyric import and, for a bilingual subtitle file, the language picker.
import { BilingualSubtitlePicker } from "../../../media/subtitles/BilingualSubtitlePicker";
import { LYRIC_FILE_ACCEPT, type LyricsFileImport } from "./useLyricsFileImport";

export function LyricsFilePicker({ importer }: { importer: LyricsFileImport }) {
  return (
    <>
      <input
        ref={importer.inputRef}
        type="file"
        accept={LYRIC_FILE_ACCEPT}
        className="hidden"
        data-lyrics-file-input=""
        onChange={importer.handleChange}
      />
      {importer.pending && (
        <BilingualSubtitlePicker
          sampleNative={importer.pending.sampleNative}
          sampleLatin={importer.pending.sampleLatin}
          onPick={importer.handlePick}
          onCancel={importer.handleCancel}
        />
      )}
    </>
  );
}
