// The analysis queue: each added file's audio decoded and reduced to waveform peaks, one file at a time.
import { peaksCacheKey } from "../peaksCacheKey";
import { shellCopyOf } from "../playbackAddress";
import { type ShellPeaks, shellPeaks } from "../shellSound";
import type { MediaTrack } from "../types";
import { reportUnreadableSound } from "../unplayable";
import {
  computePeaksInWorker,
  copyChannelInSlices,
  DECODE_FAILED,
  decodeAudioBytes,
  decodePeaksInWorker,
  nextTask,
  PeakWorkerEnded,
  readFileBytes,
  startPeakWorker,
} from "./decodeAudio";
import { PEAK_RESOLUTIONS, type WaveformData } from "./waveform";

export interface AnalysisState {
  loading: boolean;
  progress: number;
  error: string | null;
  waveformData: WaveformData | null;
  audioBuffer: AudioBuffer | null;
}

/** The analysis's error for a file without sound. */
export const NO_SOUND = "The file has no sound.";

export const idleAnalysis: AnalysisState = {
  loading: false,
  progress: 0,
  error: null,
  waveformData: null,
  audioBuffer: null,
};

/** The parts of the media store an analysis reads and writes. */
export interface AnalysisMedia {
  tracks: MediaTrack[];
  cachedPeaks: Record<string, WaveformData>;
  cachePeaks: (key: string, data: WaveformData) => void;
  updateTrackWaveformData: (id: string, data: WaveformData | null) => void;
  setTrackAnalyzing: (id: string, flag: boolean) => void;
}

/** The part of an audio context that an analysis uses. */
export type AnalysisAudioContext = Pick<BaseAudioContext, "decodeAudioData" | "createBuffer"> & {
  close: () => Promise<void>;
};

export interface AnalysisEnvironment {
  media: () => AnalysisMedia;
  /** An audio context, or null when the page has no Web Audio. */
  createAudioContext: () => AnalysisAudioContext | null;
  startWorker: () => Worker;
  /** Told when the file's sound could not be read or decoded, with the failure's message. */
  soundUnreadable: (file: File, message: string) => void;
  /**
   * The file's sound decoded by the desktop shell and reduced there to the given peak counts (null when it has
   * none), or undefined where the shell holds no copy of the file (the website): the browser then decodes it.
   */
  decodeInShell: (file: File, numPeaksList: readonly number[]) => Promise<ShellPeaks | null | undefined>;
  /**
   * The file's sound decoded on a worker and reduced there to the given peak counts (null for a video without
   * sound); rejects where the worker cannot decode it (the page's Web Audio then does). `track` receives a
   * function that ends the worker early.
   */
  decodeInWorker: (
    file: File,
    numPeaksList: readonly number[],
    track: (end: (() => void) | null) => void,
  ) => Promise<ShellPeaks | null>;
}

// The rate the page's decoding resamples to: the shell decodes at it and the export mixes at it.
const DECODE_RATE = 48000;

/**
 * A context that only decodes. An offline one opens no sound output: making a live one held the page's thread
 * for 0.2 s in Chromium on two CPUs.
 */
export function browserAudioContext(): AnalysisAudioContext | null {
  if (typeof OfflineAudioContext === "undefined") return null;
  const context = new OfflineAudioContext(1, 1, DECODE_RATE);
  return {
    decodeAudioData: (...args: Parameters<BaseAudioContext["decodeAudioData"]>) =>
      context.decodeAudioData(...args),
    createBuffer: (...args: Parameters<BaseAudioContext["createBuffer"]>) => context.createBuffer(...args),
    close: async () => {},
  };
}

export class AudioAnalysisQueue {
  private queue: Promise<void> = Promise.resolve();
  private endWorker: (() => void) | null = null;

  constructor(
    private readonly report: (patch: Partial<AnalysisState>) => void,
    private readonly env: AnalysisEnvironment,
  ) {}

  /**
   * Runs after every analysis queued before it; settles when this file's analysis has finished. It begins in a
   * later task than the one that asks for it: that one has just added the file's track and renders it, and in the
   * window the two together held the page's thread for up to 0.15 s on two CPUs.
   */
  analyze(file: File): Promise<void> {
    const run = this.queue.then(nextTask).then(() => this.run(file));
    this.queue = run;
    return run;
  }

  /** Ends a running worker and forgets the queue; analyses already queued still run in turn. */
  clear(): void {
    this.endWorker?.();
    this.queue = Promise.resolve();
    this.report({ ...idleAnalysis });
  }

  private trackOf(file: File): MediaTrack | undefined {
    return this.env.media().tracks.find((t) => t.name === file.name);
  }

  private attach(file: File, data: WaveformData): void {
    const track = this.trackOf(file);
    if (track && !track.waveformData) this.env.media().updateTrackWaveformData(track.id, data);
  }

  private markAnalyzing(file: File, flag: boolean): void {
    const track = this.trackOf(file);
    if (track) this.env.media().setTrackAnalyzing(track.id, flag);
  }

  private readonly trackWorker = (end: (() => void) | null) => {
    this.endWorker = end;
  };

  // The file's sound decoded and reduced on a worker (null for a video without sound); undefined where the worker
  // cannot decode it (the page then does).
  private async decodeOnWorker(file: File): Promise<ShellPeaks | null | undefined> {
    try {
      return await this.env.decodeInWorker(file, PEAK_RESOLUTIONS, this.trackWorker);
    } catch (error) {
      if (error instanceof PeakWorkerEnded) throw error;
      console.info(`the sound of ${file.name} is decoded on the page: ${String(error)}`);
      return undefined;
    }
  }

  private async run(file: File): Promise<void> {
    const key = peaksCacheKey(file);
    const cached = this.env.media().cachedPeaks[key];
    if (cached) {
      this.report({ waveformData: cached });
      this.attach(file, cached);
      this.report({ progress: 100, loading: false });
      return;
    }
    this.report({ loading: true, progress: 0, error: null, waveformData: null, audioBuffer: null });
    this.markAnalyzing(file, true);
    let context: AnalysisAudioContext | null = null;
    let decoding = false;
    try {
      decoding = true;
      const shell = await this.env.decodeInShell(file, PEAK_RESOLUTIONS);
      decoding = false;
      // Reduced where the samples are, by the shell or else a worker: the page holds no copy of them.
      const reduced = shell !== undefined ? shell : await this.decodeOnWorker(file);
      // A file without sound (a silent video) is not one whose sound could not be read.
      if (reduced === null) throw new Error(NO_SOUND);
      let lists: Record<number, number[]>;
      let sound: { duration: number; sampleRate: number };
      if (reduced !== undefined) {
        this.report({ progress: 80 });
        lists = reduced.peaks;
        sound = { duration: reduced.frames / reduced.sampleRate, sampleRate: reduced.sampleRate };
      } else {
        // Only the page's own decoding needs an audio context.
        context = this.env.createAudioContext();
        if (!context) throw new Error("Web Audio API is not supported in your browser.");
        const bytes = await readFileBytes(file, (progress) => this.report({ progress }));
        this.report({ progress: 35 });
        decoding = true;
        const audio = await decodeAudioBytes(context, bytes, () => readFileBytes(file, () => {}));
        decoding = false;
        this.report({ audioBuffer: audio, progress: 80 });
        const samples = await copyChannelInSlices(audio, 0);
        lists = await computePeaksInWorker(
          samples,
          PEAK_RESOLUTIONS,
          this.env.startWorker(),
          this.trackWorker,
        );
        sound = audio;
      }
      const data: WaveformData = {
        peaks: lists[4000],
        duration: sound.duration,
        sampleRate: sound.sampleRate,
        multiRes: { overview: lists[1000], standard: lists[4000], detail: lists[16000] },
      };
      this.report({ waveformData: data });
      this.env.media().cachePeaks(key, data);
      this.attach(file, data);
      this.markAnalyzing(file, false);
      this.report({ progress: 100, loading: false });
    } catch (error) {
      this.markAnalyzing(file, false);
      if (error instanceof PeakWorkerEnded) return;
      console.error("audio analysis failed", error);
      const message = (error as { message?: unknown } | null)?.message;
      const text = typeof message === "string" && message !== "" ? message : DECODE_FAILED;
      this.report({ error: text, loading: false });
      if (decoding) this.env.soundUnreadable(file, text);
    } finally {
      // Browsers allow only a few live contexts; a context left open would block later analyses.
      void context?.close().catch(() => {});
    }
  }
}

export function defaultAnalysisEnvironment(media: () => AnalysisMedia): AnalysisEnvironment {
  return {
    media,
    createAudioContext: browserAudioContext,
    startWorker: startPeakWorker,
    decodeInWorker: (file, numPeaksList, track) =>
      decodePeaksInWorker(file, numPeaksList, startPeakWorker(), track),
    soundUnreadable: reportUnreadableSound,
    decodeInShell: async (file, numPeaksList) => {
      const copy = await shellCopyOf(file);
      return copy === null ? undefined : shellPeaks(copy, numPeaksList);
    },
  };
}
