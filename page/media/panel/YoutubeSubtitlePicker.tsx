// Turns one of a YouTube video's subtitle tracks into lyric text: listed on its own after an import, or
// on request for the address in the field.
import { Captions, LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { emitSignal } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { showToast } from "../../frame/widgets/toast";
import { BilingualSubtitlePicker } from "../subtitles/BilingualSubtitlePicker";
import {
  bilingualSubtitlesToText,
  detectBilingualSubtitles,
  vttToLyricText,
} from "../subtitles/subtitleCues";
import type { SubtitleSide } from "../subtitles/types";
import {
  fetchYoutubeSubtitle,
  isYoutubeUrl,
  listYoutubeSubtitles,
  type YoutubeSubtitleTrack,
} from "../youtube/youtubeClient";

export interface YoutubeSubtitlePickerProps {
  /** What the address field holds now. */
  inputUrl: string;
  /** The address of the last successful import. */
  autoUrl: string;
}

interface PendingChoice {
  vtt: string;
  sampleNative: string;
  sampleLatin: string;
}

const detailOf = (error: unknown) => (error instanceof Error ? error.message : "");

export function YoutubeSubtitlePicker({ inputUrl, autoUrl }: YoutubeSubtitlePickerProps) {
  const { t } = useLanguage();
  const [tracks, setTracks] = useState<YoutubeSubtitleTrack[] | null>(null);
  const [selected, setSelected] = useState(0);
  const [loading, setLoading] = useState(false);
  const [importing, setImporting] = useState(false);
  const [pending, setPending] = useState<PendingChoice | null>(null);
  const [listedUrl, setListedUrl] = useState("");
  // Each listing gets a number; only the newest may store its result.
  const listingRef = useRef(0);

  const list = async (address: string, asked: boolean) => {
    const listing = ++listingRef.current;
    setLoading(true);
    setTracks(null);
    try {
      const found = await listYoutubeSubtitles(address);
      if (listing !== listingRef.current) return;
      setTracks(found);
      setSelected(0);
      setListedUrl(address);
      if (asked && found.length === 0) showToast("info", "mediaSelector.ytSubsNone");
    } catch (error) {
      if (listing !== listingRef.current) return;
      setTracks([]);
      if (asked) {
        console.error(error);
        showToast("error", "mediaSelector.ytSubsError", detailOf(error));
      }
    } finally {
      if (listing === listingRef.current) setLoading(false);
    }
  };

  useEffect(() => {
    const address = autoUrl.trim();
    if (address !== "") void list(address, false);
  }, [autoUrl]);

  // A track whose cues hold no text gives no lyrics: the list stays for another choice.
  const deliver = (text: string) => {
    if (text.trim() === "") {
      showToast("info", "mediaSelector.ytSubsNone");
      return;
    }
    emitSignal("mirolune:lyrics-text", { text });
    showToast("success", "mediaSelector.ytSubsSuccess");
    setTracks(null);
  };

  const importSelected = async () => {
    const track = tracks?.[selected];
    if (!track || importing || listedUrl === "") return;
    setImporting(true);
    try {
      const vtt = await fetchYoutubeSubtitle(listedUrl, track.lang, track.auto);
      const detection = detectBilingualSubtitles(vtt);
      if (detection.bilingual)
        setPending({ vtt, sampleNative: detection.sampleNative, sampleLatin: detection.sampleLatin });
      else deliver(vttToLyricText(vtt));
    } catch (error) {
      console.error(error);
      showToast("error", "mediaSelector.ytSubsError", detailOf(error));
    } finally {
      setImporting(false);
    }
  };

  const pick = (side: SubtitleSide) => {
    if (!pending) return;
    const { vtt } = pending;
    setPending(null);
    deliver(bilingualSubtitlesToText(vtt, side));
  };

  if (loading) {
    return (
      <div className="flex items-center gap-2 text-xs text-ash" data-subtitles="loading">
        <LoaderCircle size={14} className="animate-spin" />
        {t("mediaSelector.ytSubsLoading")}
      </div>
    );
  }

  const manualAddress = inputUrl.trim();
  return (
    <div className="flex flex-col gap-2" data-subtitles="picker">
      {tracks && tracks.length > 0 ? (
        <div className="flex items-center gap-2">
          <select
            value={selected}
            disabled={importing}
            onChange={(e) => setSelected(Number(e.target.value))}
            data-subtitles="tracks"
            className="min-w-0 flex-1 rounded border border-graphite-light bg-graphite-deep px-2 py-1.5 text-xs text-whiteout outline-none"
          >
            {tracks.map((track, i) => (
              <option key={`${track.lang}-${track.auto}`} value={i}>
                {`${track.name} (${t(track.auto ? "mediaSelector.ytSubsAuto" : "mediaSelector.ytSubsManual")})`}
              </option>
            ))}
          </select>
          <button
            type="button"
            disabled={importing}
            onClick={() => void importSelected()}
            data-subtitles="import"
            className="flex cursor-pointer items-center gap-1.5 rounded bg-neon-glow px-3 py-1.5 text-xs font-medium text-blackout hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-60"
          >
            {importing && <LoaderCircle size={12} className="animate-spin" />}
            {t(importing ? "mediaSelector.ytSubsImporting" : "mediaSelector.ytSubsImport")}
          </button>
        </div>
      ) : (
        isYoutubeUrl(manualAddress) && (
          <button
            type="button"
            disabled={loading || importing}
            onClick={() => void list(manualAddress, true)}
            data-subtitles="list"
            className="flex cursor-pointer items-center justify-center gap-1.5 rounded border border-graphite-light px-3 py-1.5 text-xs text-cloud hover:border-neon-glow hover:text-whiteout disabled:cursor-not-allowed disabled:opacity-60"
          >
            <Captions size={14} />
            {t("mediaSelector.ytSubs")}
          </button>
        )
      )}
      {pending && (
        <BilingualSubtitlePicker
          sampleNative={pending.sampleNative}
          sampleLatin={pending.sampleLatin}
          onPick={pick}
          onCancel={() => setPending(null)}
        />
      )}
    </div>
  );
}
