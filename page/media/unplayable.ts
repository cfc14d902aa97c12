// A file the window cannot play: one path for every place that finds out (the master element, a
// secondary track's element, the audio analysis, the stream check after adding), so the user hears of it
// once, by name and with the reason, and the track stays in the project marked for them to replace or remove.
import { useProjectStore } from "../frame/store/projectStore";
import { showToast } from "../frame/widgets/toast";

export const UNPLAYABLE_KEY = "mediaSelector.cannotPlay";

/** Marks the file's track and tells the user, once per track; a file no longer on a track is not reported. */
export function reportUnplayableMedia(name: string, reason: string): void {
  const state = useProjectStore.getState();
  const track = state.tracks.find((t) => t.name === name);
  if (!track || track.playbackError) return;
  console.error(`cannot play ${name}: ${reason}`);
  state.setTrackPlaybackError(track.id, reason);
  showToast("error", UNPLAYABLE_KEY, `${name}: ${reason}`);
}

const MEDIA_ERROR_TEXTS: Record<number, string> = {
  1: "loading was stopped",
  2: "a read error stopped loading",
  3: "the file could not be decoded",
  4: "no decoder here reads this format",
};

/** The reason a media element gives for its error, in words. */
export function explainMediaError(error: Pick<MediaError, "code" | "message"> | null): string {
  const text = (error && MEDIA_ERROR_TEXTS[error.code]) ?? "the media engine refused the file";
  const detail = error?.message?.trim();
  return detail ? `${text} (${detail})` : text;
}

/** Reports the file behind a track's media element when the element fails to load or decode it. */
export function reportMediaElementError(element: HTMLMediaElement): void {
  // A removed or replaced track's revoked address fails too; only a live track's failure is news.
  const track = useProjectStore.getState().tracks.find((t) => t.url === element.getAttribute("src"));
  if (track) reportUnplayableMedia(track.name, explainMediaError(element.error));
}

// The names users know the codecs by, and a type the engine can be asked about for each.
const CODEC_PROBES: Record<string, { label: string; type: string }> = {
  avc: { label: "H.264 video", type: 'video/mp4; codecs="avc1.42E01E"' },
  hevc: { label: "H.265 video", type: 'video/mp4; codecs="hvc1.1.6.L93.B0"' },
  vp8: { label: "VP8 video", type: 'video/webm; codecs="vp8"' },
  vp9: { label: "VP9 video", type: 'video/webm; codecs="vp9"' },
  av1: { label: "AV1 video", type: 'video/mp4; codecs="av01.0.05M.08"' },
  aac: { label: "AAC sound", type: 'audio/mp4; codecs="mp4a.40.2"' },
  opus: { label: "Opus sound", type: 'audio/ogg; codecs="opus"' },
  vorbis: { label: "Vorbis sound", type: 'audio/ogg; codecs="vorbis"' },
  flac: { label: "FLAC sound", type: "audio/flac" },
  mp3: { label: "MP3 sound", type: "audio/mpeg" },
};

export interface MediaStreams {
  /** Whether the file holds a sound stream; null when its container is not one the check reads. */
  hasAudio: boolean | null;
  /** The streams the engine says it has no decoder for, by name. */
  undecodable: string[];
}

/**
 * Reads the file's streams from its container (nothing is decoded) and asks the engine whether it has a
 * decoder for each. A codec the table does not know is given the benefit of the doubt.
 */
export async function inspectMediaStreams(
  file: Blob,
  canPlayType: (type: string) => string = (type) => document.createElement("video").canPlayType(type),
): Promise<MediaStreams> {
  try {
    const mb = await import("mediabunny");
    const formats = [mb.MP4, mb.QTFF, mb.MATROSKA, mb.WEBM, mb.OGG, mb.WAVE, mb.MP3, mb.ADTS, mb.FLAC];
    const input = new mb.Input({ formats, source: new mb.BlobSource(file) });
    try {
      const tracks = await input.getTracks();
      const undecodable: string[] = [];
      for (const track of tracks) {
        const probe = track.codec ? CODEC_PROBES[track.codec] : undefined;
        if (probe && canPlayType(probe.type) === "") undecodable.push(probe.label);
      }
      return { hasAudio: tracks.some((t) => t.isAudioTrack()), undecodable };
    } finally {
      input.dispose();
    }
  } catch {
    return { hasAudio: null, undecodable: [] };
  }
}

export function noDecoderReason(undecodable: readonly string[]): string {
  return `no decoder for its ${undecodable.join(" and ")}`;
}

/** Checks an added file's streams and reports it when the engine has a decoder for none or some of them. */
export async function checkMediaDecoders(file: File): Promise<void> {
  const { undecodable } = await inspectMediaStreams(file);
  if (undecodable.length > 0) reportUnplayableMedia(file.name, noDecoderReason(undecodable));
}

/**
 * Reports a file whose sound the analysis could not decode, unless the file has no sound at all (a silent
 * video plays, it only has no waveform).
 */
export async function reportUnreadableSound(file: File, message: string): Promise<void> {
  const { hasAudio, undecodable } = await inspectMediaStreams(file);
  if (hasAudio === false) return;
  reportUnplayableMedia(
    file.name,
    undecodable.length > 0 ? noDecoderReason(undecodable) : `its sound could not be decoded (${message})`,
  );
}
