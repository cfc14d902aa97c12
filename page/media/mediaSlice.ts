// The media part of the project store: at most one video and one audio track, the master track that
// drives the preview and the clock, trims, and the page-lifetime waveform cache.
import { dropTrackSnapshots, fitLyricsToMediaEnd } from "../editor/lyrics/history";
import type { SliceCreator } from "../frame/store/types";
import { showToast } from "../frame/widgets/toast";
import type { StyleConfig } from "../render/styleConfig";
import type { WaveformData } from "./analysis/waveform";
import { cacheMediaFile } from "./mediaCache";
import { peaksCacheKey } from "./peaksCacheKey";
import { preparePlaybackAddress, revokeTrackUrl } from "./playbackAddress";
import { FALLBACK_DURATION_SEC, probeMediaDuration } from "./probeMediaDuration";
import { decodeSoundEarly, shellMediaProbe } from "./shellSound";
import { rememberStreams } from "./streamList";
import type { MediaTrack, MediaType, UnplayableReason } from "./types";

export type { MediaTrack, MediaType } from "./types";

// At least this much of a track remains after a trim.
export const TRIM_MARGIN_SEC = 0.5;

export interface MediaState {
  tracks: MediaTrack[];
  mediaUrl: string | null;
  mediaType: MediaType | null;
  mediaName: string | null;
  videoAspect: number | null;
  cachedPeaks: Record<string, WaveformData>;
}

export interface MediaActions {
  setVideoAspect: (value: number | null) => void;
  cachePeaks: (key: string, data: WaveformData) => void;
  updateTrackWaveformData: (id: string, data: WaveformData | null) => void;
  setTrackAnalyzing: (id: string, flag: boolean) => void;
  setTrackPlaybackError: (id: string, reason: UnplayableReason | undefined) => void;
  syncMasterTrack: (tracks: MediaTrack[]) => void;
  addTrack: (file: File, waveformData?: WaveformData | null) => Promise<void>;
  removeTrack: (id: string) => void;
  updateTrackOffset: (id: string, seconds: number) => void;
  updateTrackDuration: (id: string, seconds: number) => void;
  updateTrackOriginalOffset: (id: string, seconds: number) => void;
  updateTrackVolume: (id: string, value: number) => void;
  toggleMuteTrack: (id: string) => void;
  trimTrackStartAtCursor: (id: string, time: number) => void;
  trimTrackEndAtCursor: (id: string, time: number) => void;
  untrimTrack: (id: string) => void;
  loadMedia: (file: File) => Promise<void>;
  clearMedia: () => void;
}

export type MediaSlice = MediaState & MediaActions;

// The style with no video background left: a video background type falls back to a plain colour.
function withoutVideoBackground(style: StyleConfig): StyleConfig {
  if (style.bgType !== "video" && style.bgVideo === null) return style;
  return { ...style, bgType: style.bgType === "video" ? "color" : style.bgType, bgVideo: null };
}

export const initialMediaState: MediaState = {
  tracks: [],
  mediaUrl: null,
  mediaType: null,
  mediaName: null,
  videoAspect: null,
  cachedPeaks: {},
};

export function mediaTypeOf(file: Pick<File, "type">): MediaType {
  return file.type.startsWith("video/") ? "video" : "audio";
}

export function newTrackId(): string {
  return `track-${Date.now()}-${Math.random().toString(36).slice(2, 11)}`;
}

// The master track is the first video track, else the first track.
export function masterTrackOf(tracks: readonly MediaTrack[]): MediaTrack | null {
  return tracks.find((track) => track.type === "video") ?? tracks[0] ?? null;
}

export function mediaEndOf(tracks: readonly MediaTrack[]): number {
  return tracks.reduce((end, track) => Math.max(end, track.offset + track.duration), 0);
}

export function isTrimmed(track: MediaTrack): boolean {
  return track.offset !== 0 || track.originalOffset !== 0 || track.duration !== track.originalDuration;
}

// How far a file's metadata may miss its decoded sound before the sound's length counts: more than an
// encoder's padding, less than any real misreading.
const LENGTH_TOLERANCE_SEC = 0.1;

/**
 * The length an audio track takes from its decoded sound. Metadata read before the whole file is in can be an
 * estimate, or nothing at all (an Ogg file in the desktop window); the decoded sound is the song itself. A track
 * already trimmed or moved keeps its length, and so does a video, whose picture may outlast its sound.
 */
function lengthOfDecodedSound(track: MediaTrack, data: WaveformData | null): Partial<MediaTrack> {
  if (!data || track.type !== "audio" || isTrimmed(track) || !(data.duration > 0)) return {};
  if (Math.abs(data.duration - track.duration) <= LENGTH_TOLERANCE_SEC) return {};
  return { duration: data.duration, originalDuration: data.duration };
}

export const createMediaSlice: SliceCreator<MediaSlice> = (set, get) => {
  // Maps the one track with this id; nothing happens for an unknown id.
  const mapTrack = (id: string, change: (track: MediaTrack) => Partial<MediaTrack>) => {
    const { tracks, syncMasterTrack } = get();
    syncMasterTrack(tracks.map((track) => (track.id === id ? { ...track, ...change(track) } : track)));
  };

  // Revoked object URLs must never come back through undo: strip the tracks from the history.
  const dropHistoryTracks = () => {
    const { undoStack, redoStack } = get();
    set({ undoStack: dropTrackSnapshots(undoStack), redoStack: dropTrackSnapshots(redoStack) });
  };

  // One history step that restores the trimmed track's trim fields together with the lines.
  const pushTrackSnapshot = (id: string) => {
    const { lines, currentLineIndex, currentSyllableIndex, tracks, pushHistory } = get();
    pushHistory(lines, currentLineIndex, currentSyllableIndex, tracks, id);
  };

  const applyTrim = (updated: MediaTrack[]) => {
    const { lines } = get();
    const fitted = fitLyricsToMediaEnd(lines, mediaEndOf(updated));
    if (fitted !== lines) {
      set({ lines: fitted });
      showToast("info", "timeline.lyricsShiftedForTrim");
    }
    get().syncMasterTrack(updated);
  };

  const findTrack = (id: string) => get().tracks.find((track) => track.id === id);

  const addTrack = async (file: File, waveformData: WaveformData | null = null) => {
    const type = mediaTypeOf(file);
    cacheMediaFile(file).catch(() => {});
    const url = URL.createObjectURL(file);
    // The elements' address exists before the track does, so no element is ever made without its source; the
    // probe reads the file the way the elements will.
    let address = url;
    let handOverError: string | null = null;
    try {
      address = await preparePlaybackAddress(file, url);
    } catch (error) {
      handOverError = error instanceof Error ? error.message : String(error);
    }
    // With a copy in the shell, its encoder reads the length (the probe's element would hold up the page's thread)
    // and the streams, which the check of the player's decoders then takes.
    const measureLength = async () => {
      const probe = address !== url ? await shellMediaProbe(address) : null;
      if (probe !== null) rememberStreams(file, probe.streams);
      return probe?.seconds ?? probeMediaDuration(address, type);
    };
    const knownPeaks = () => waveformData ?? get().cachedPeaks[peaksCacheKey(file)] ?? null;
    // The waveform the analysis asks for next, begun beside the reading of the length.
    if (address !== url && knownPeaks() === null) decodeSoundEarly(address);
    const measured = waveformData ? waveformData.duration : await measureLength();
    const length = Number.isFinite(measured) && measured > 0 ? measured : FALLBACK_DURATION_SEC;
    const peaks = knownPeaks();
    const measuredTrack: MediaTrack = {
      id: newTrackId(),
      name: file.name,
      url,
      type,
      volume: 1,
      offset: 0,
      duration: length,
      originalOffset: 0,
      originalDuration: length,
      waveformData: peaks,
      isMuted: false,
    };
    const track = { ...measuredTrack, ...lengthOfDecodedSound(measuredTrack, peaks) };
    const previous = get().tracks.find((t) => t.type === type);
    if (previous) {
      revokeTrackUrl(previous.url);
      showToast(
        "info",
        type === "video" ? "mediaSelector.videoReplaced" : "mediaSelector.audioReplaced",
        previous.name,
      );
      dropHistoryTracks();
    }
    get().syncMasterTrack([...get().tracks.filter((t) => t !== previous), track]);
    // The track stays: its elements try the object URL, and its lane says why it may not play. (Loaded here:
    // the report reads the store, which this slice is part of.)
    // Told as a read error: the player could not get at the file's bytes.
    if (handOverError !== null)
      (await import("./unplayable")).reportUnplayableMedia(file.name, {
        kind: "mediaError",
        code: 2,
        message: handOverError,
      });
  };

  return {
    ...initialMediaState,

    setVideoAspect: (videoAspect) => set({ videoAspect }),
    cachePeaks: (key, data) => set((s) => ({ cachedPeaks: { ...s.cachedPeaks, [key]: data } })),
    updateTrackWaveformData: (id, waveformData) =>
      mapTrack(id, (track) => ({ waveformData, ...lengthOfDecodedSound(track, waveformData) })),
    setTrackAnalyzing: (id, isAnalyzingWaveform) => mapTrack(id, () => ({ isAnalyzingWaveform })),
    setTrackPlaybackError: (id, playbackError) => mapTrack(id, () => ({ playbackError })),

    syncMasterTrack: (tracks) => {
      const state = get();
      const style = state.styleConfig;
      const master = masterTrackOf(tracks);
      if (!master) {
        set({
          tracks,
          mediaUrl: null,
          mediaType: null,
          mediaName: null,
          videoAspect: null,
          duration: 0,
          isPlaying: false,
          styleConfig: withoutVideoBackground(style),
        });
        return;
      }
      const isVideo = master.type === "video";
      let styleConfig = style;
      if (isVideo) {
        if (style.bgType !== "video" || style.bgVideo !== master.url)
          styleConfig = { ...style, bgType: "video", bgVideo: master.url };
      } else {
        styleConfig = withoutVideoBackground(style);
      }
      set({
        tracks,
        mediaUrl: master.url,
        mediaType: master.type,
        mediaName: master.name,
        styleConfig,
        duration: mediaEndOf(tracks),
        ...(state.mediaUrl === null ? { isPlaying: false } : {}),
        ...(isVideo ? {} : { videoAspect: null }),
      });
    },

    addTrack,
    loadMedia: (file) => addTrack(file),

    removeTrack: (id) => {
      const track = findTrack(id);
      if (track) {
        revokeTrackUrl(track.url);
        dropHistoryTracks();
      }
      get().syncMasterTrack(get().tracks.filter((t) => t.id !== id));
    },

    clearMedia: () => {
      for (const track of get().tracks) revokeTrackUrl(track.url);
      dropHistoryTracks();
      get().syncMasterTrack([]);
    },

    // A non-finite value is ignored: a NaN volume throws once handed to a media element.
    updateTrackOffset: (id, seconds) => {
      if (Number.isFinite(seconds)) mapTrack(id, () => ({ offset: Math.max(0, seconds) }));
    },
    updateTrackDuration: (id, duration) => {
      if (Number.isFinite(duration)) mapTrack(id, () => ({ duration }));
    },
    updateTrackOriginalOffset: (id, originalOffset) => {
      if (Number.isFinite(originalOffset)) mapTrack(id, () => ({ originalOffset }));
    },
    updateTrackVolume: (id, value) => {
      if (Number.isFinite(value)) mapTrack(id, () => ({ volume: Math.min(1, Math.max(0, value)) }));
    },
    toggleMuteTrack: (id) => mapTrack(id, (track) => ({ isMuted: !track.isMuted })),

    trimTrackStartAtCursor: (id, time) => {
      const track = findTrack(id);
      if (!track || !(track.offset < time && time < track.offset + track.duration - TRIM_MARGIN_SEC)) return;
      pushTrackSnapshot(id);
      const cut = time - track.offset;
      // The file position under the cursor (time - originalOffset) becomes timeline 0.
      const trimmed = {
        ...track,
        offset: 0,
        duration: track.duration - cut,
        originalOffset: track.originalOffset - time,
      };
      applyTrim(get().tracks.map((t) => (t.id === id ? trimmed : t)));
    },

    trimTrackEndAtCursor: (id, time) => {
      const track = findTrack(id);
      if (!track || !(track.offset + TRIM_MARGIN_SEC < time && time < track.offset + track.duration)) return;
      pushTrackSnapshot(id);
      const trimmed = { ...track, duration: time - track.offset };
      applyTrim(get().tracks.map((t) => (t.id === id ? trimmed : t)));
    },

    untrimTrack: (id) => {
      const track = findTrack(id);
      if (!track || !isTrimmed(track)) return;
      pushTrackSnapshot(id);
      get().syncMasterTrack(
        get().tracks.map((t) =>
          t.id === id ? { ...t, offset: 0, duration: t.originalDuration, originalOffset: 0 } : t,
        ),
      );
    },
  };
};
