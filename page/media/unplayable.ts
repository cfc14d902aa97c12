// A file the window cannot play: one path for every place that finds out (the master element, a
// secondary track's element, a play press the element did not follow, the audio analysis, the stream check
// after adding), so the user hears of it once, by name and with the reason in their language, and the track
// stays in the project marked for them to replace or remove.
import { en } from "../frame/i18n/dictionaries/en";
import { lookup } from "../frame/i18n/translate";
import { useProjectStore } from "../frame/store/projectStore";
import { showToast } from "../frame/widgets/toast";
import { playbackAddress } from "./playbackAddress";
import { listStreamsOf, type StreamList } from "./streamList";
import type { UnplayableReason } from "./types";

export type { UnplayableReason } from "./types";

export const UNPLAYABLE_KEY = "mediaSelector.cannotPlay";

type Translate = (key: string) => string;

const MEDIA_ERROR_KEYS: Record<number, string> = {
  1: "mediaSelector.cannotPlayAborted",
  2: "mediaSelector.cannotPlayNetwork",
  3: "mediaSelector.cannotPlayDecode",
  4: "mediaSelector.cannotPlayFormat",
};

// What an element had loaded when it did not start, by its ready state (3 and 4: enough to play).
const READY_STATE_KEYS = [
  "mediaSelector.cannotPlayNothingLoaded",
  "mediaSelector.cannotPlayLengthOnly",
  "mediaSelector.cannotPlayFirstMoment",
  "mediaSelector.cannotPlayStoodStill",
];

const withMessage = (text: string, message: string) => {
  const detail = message.trim();
  return detail ? `${text} (${detail})` : text;
};

/** The reason in the language of `t`; values (codec names, the engine's message) stand beside the text. */
export function describeUnplayable(reason: UnplayableReason, t: Translate): string {
  switch (reason.kind) {
    case "mediaError": {
      const key =
        (reason.code !== null && MEDIA_ERROR_KEYS[reason.code]) || "mediaSelector.cannotPlayRefused";
      return withMessage(t(key), reason.message);
    }
    case "noDecoder": {
      const key =
        reason.video.length > 0 && reason.sound.length > 0
          ? "mediaSelector.cannotPlayNoDecoders"
          : reason.video.length > 0
            ? "mediaSelector.cannotPlayNoVideoDecoder"
            : "mediaSelector.cannotPlayNoSoundDecoder";
      return `${t(key)} ${[...reason.video, ...reason.sound].join(", ")}`;
    }
    case "soundUnreadable":
      return withMessage(t("mediaSelector.cannotPlaySound"), reason.message);
    case "endedAtStart":
      return t("mediaSelector.cannotPlayEndedAtStart");
    case "notStarted": {
      const state = READY_STATE_KEYS[Math.min(Math.max(reason.readyState, 0), READY_STATE_KEYS.length - 1)];
      return `${t("mediaSelector.cannotPlayNotStarted")} ${t(state)}`;
    }
  }
}

// The console's record stays in English, whatever the interface language.
const english = (key: string) => lookup(en, key);

/**
 * Marks the file's track and tells the user, once while the track is marked; a file no longer on a track
 * is not reported. A later reason replaces a start that did not come, without a second toast.
 */
export function reportUnplayableMedia(name: string, reason: UnplayableReason): void {
  const state = useProjectStore.getState();
  const track = state.tracks.find((t) => t.name === name);
  if (!track) return;
  const marked = track.playbackError;
  if (marked) {
    if (marked.kind === "notStarted" && reason.kind !== "notStarted")
      state.setTrackPlaybackError(track.id, reason);
    return;
  }
  console.error(`cannot play ${name}: ${describeUnplayable(reason, english)}`);
  state.setTrackPlaybackError(track.id, reason);
  showToast("error", UNPLAYABLE_KEY, (t) => `${name}: ${describeUnplayable(reason, t)}`);
}

/** Forgets that a track's file did not start, once it has played. */
export function forgetNotStarted(trackId: string): void {
  const state = useProjectStore.getState();
  const track = state.tracks.find((t) => t.id === trackId);
  if (track?.playbackError?.kind === "notStarted") state.setTrackPlaybackError(trackId, undefined);
}

export const STILL_LOADING_KEY = "mediaSelector.stillLoading";

/** Tells the user that a press waits on a file that is still loading: a slow start, not a failure. */
export function tellStillLoading(element: HTMLMediaElement): void {
  const track = trackOfElement(element);
  if (track) showToast("info", STILL_LOADING_KEY, track.name);
}

/** The reason a media element gives for its error. */
export function mediaErrorReason(error: Pick<MediaError, "code" | "message"> | null): UnplayableReason {
  return { kind: "mediaError", code: error?.code ?? null, message: error?.message ?? "" };
}

/** The live track whose file a media element plays; a removed or replaced track's revoked address has none. */
export function trackOfElement(element: HTMLMediaElement) {
  const src = element.getAttribute("src");
  return src ? useProjectStore.getState().tracks.find((t) => playbackAddress(t.url) === src) : undefined;
}

/** Reports the file behind a track's media element when the element fails to load or decode it. */
export function reportMediaElementError(element: HTMLMediaElement): void {
  const track = trackOfElement(element);
  if (track) reportUnplayableMedia(track.name, mediaErrorReason(element.error));
}

type StreamKind = "video" | "sound";

// The names users know the codecs by, and a type the engine can be asked about for each.
const CODEC_PROBES: Record<string, { name: string; kind: StreamKind; type: string }> = {
  avc: { name: "H.264", kind: "video", type: 'video/mp4; codecs="avc1.42E01E"' },
  hevc: { name: "H.265", kind: "video", type: 'video/mp4; codecs="hvc1.1.6.L93.B0"' },
  vp8: { name: "VP8", kind: "video", type: 'video/webm; codecs="vp8"' },
  vp9: { name: "VP9", kind: "video", type: 'video/webm; codecs="vp9"' },
  av1: { name: "AV1", kind: "video", type: 'video/mp4; codecs="av01.0.05M.08"' },
  aac: { name: "AAC", kind: "sound", type: 'audio/mp4; codecs="mp4a.40.2"' },
  opus: { name: "Opus", kind: "sound", type: 'audio/ogg; codecs="opus"' },
  vorbis: { name: "Vorbis", kind: "sound", type: 'audio/ogg; codecs="vorbis"' },
  flac: { name: "FLAC", kind: "sound", type: "audio/flac" },
  mp3: { name: "MP3", kind: "sound", type: "audio/mpeg" },
};

export interface MediaStreams {
  /** Whether the file holds a sound stream; null when its container is not one the check reads. */
  hasAudio: boolean | null;
  /** The streams the engine says it has no decoder for, by codec name. */
  undecodable: { video: string[]; sound: string[] };
}

/**
 * Reads the file's streams from its container (nothing is decoded; on a worker, by `list`) and asks the engine
 * whether it has a decoder for each. A codec the table does not know is given the benefit of the doubt.
 */
export async function inspectMediaStreams(
  file: Blob,
  canPlayType: (type: string) => string = (type) => document.createElement("video").canPlayType(type),
  list: (file: Blob) => Promise<StreamList | null> = listStreamsOf,
): Promise<MediaStreams> {
  const undecodable: MediaStreams["undecodable"] = { video: [], sound: [] };
  const found = await list(file);
  if (found === null) return { hasAudio: null, undecodable };
  for (const { codec } of found.streams) {
    const probe = codec ? CODEC_PROBES[codec] : undefined;
    if (probe && canPlayType(probe.type) === "") undecodable[probe.kind].push(probe.name);
  }
  return { hasAudio: found.streams.some((s) => s.isAudio), undecodable };
}

const noDecoder = ({ video, sound }: MediaStreams["undecodable"]): UnplayableReason | null =>
  video.length + sound.length > 0 ? { kind: "noDecoder", video, sound } : null;

/** Checks an added file's streams and reports it when the engine has a decoder for none or some of them. */
export async function checkMediaDecoders(file: File): Promise<void> {
  const reason = noDecoder((await inspectMediaStreams(file)).undecodable);
  if (reason) reportUnplayableMedia(file.name, reason);
}

/**
 * Reports a file whose sound the analysis could not decode, unless the file has no sound at all (a silent
 * video plays, it only has no waveform).
 */
export async function reportUnreadableSound(file: File, message: string): Promise<void> {
  const { hasAudio, undecodable } = await inspectMediaStreams(file);
  if (hasAudio === false) return;
  reportUnplayableMedia(file.name, noDecoder(undecodable) ?? { kind: "soundUnreadable", message });
}
