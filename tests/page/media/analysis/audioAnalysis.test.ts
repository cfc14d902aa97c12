import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  type AnalysisAudioContext,
  type AnalysisEnvironment,
  type AnalysisMedia,
  idleAnalysis,
} from "../../../../page/media/analysis/audioAnalysis";
import {
  answerPeakRequest,
  computePeaks,
  type PeakRequest,
} from "../../../../page/media/analysis/computePeaks";
import { decodePeaksInWorker } from "../../../../page/media/analysis/decodeAudio";
import type { FileSoundRequest } from "../../../../page/media/analysis/fileSound";
import type { WaveformData } from "../../../../page/media/analysis/waveform";
import type { ShellPeaks } from "../../../../page/media/shellSound";
import type { MediaTrack } from "../../../../page/media/types";
import { watchedAnalysisQueue } from "./watchedQueue";

const track = (id: string, name: string, waveformData: WaveformData | null = null): MediaTrack => ({
  id,
  name,
  url: `blob:${id}`,
  type: "audio",
  volume: 1,
  offset: 0,
  duration: 10,
  originalOffset: 0,
  originalDuration: 10,
  waveformData,
  isMuted: false,
});

function fakeMedia(tracks: MediaTrack[]) {
  const media: AnalysisMedia & { log: string[] } = {
    tracks,
    cachedPeaks: {},
    log: [],
    cachePeaks: (key, data) => {
      media.cachedPeaks[key] = data;
    },
    updateTrackWaveformData: (id) => {
      media.log.push(`waveform ${id}`);
    },
    setTrackAnalyzing: (id, flag) => {
      media.log.push(`analyzing ${id} ${flag}`);
    },
  };
  return media;
}

const audioOf = (bytes: ArrayBuffer) =>
  ({
    duration: 2,
    sampleRate: 48000,
    // the file's bytes read as samples: enough to tell files apart
    getChannelData: () => Float32Array.from(new Uint8Array(bytes), (v) => v / 255 - 0.5),
  }) as unknown as AudioBuffer;

// What the shell answers: the peaks of the decoded sound's first channel.
function shellPeaksOf(bytes: ArrayBuffer): ShellPeaks {
  const samples = audioOf(bytes).getChannelData(0);
  const peaks: Record<number, number[]> = {};
  for (const n of [1000, 4000, 16000]) peaks[n] = Array.from(computePeaks(samples, n));
  return { sampleRate: 48000, frames: samples.length, peaks };
}

type Decode = (bytes: ArrayBuffer) => Promise<AudioBuffer>;

function fakeContext(decode: Decode = async (b) => audioOf(b)) {
  const ctx = {
    closed: 0,
    callbackBytes: null as ArrayBuffer | null,
    decodeAudioData: ((bytes: ArrayBuffer, ok?: (a: AudioBuffer) => void, fail?: (e: unknown) => void) => {
      if (!ok) return decode(bytes);
      ctx.callbackBytes = bytes;
      decode(bytes).then(ok, fail);
      return Promise.resolve(undefined as unknown as AudioBuffer);
    }) as AnalysisAudioContext["decodeAudioData"],
    createBuffer: (() => {
      throw new Error("the fake context makes no buffers");
    }) as AnalysisAudioContext["createBuffer"],
    close: async () => {
      ctx.closed++;
    },
  };
  return ctx;
}

type Answer = (request: PeakRequest) => unknown;
function fakeWorker(answer: Answer = (r) => answerPeakRequest(r).answer, fail?: string) {
  const worker = {
    terminated: 0,
    onmessage: null as ((e: { data: unknown }) => void) | null,
    onerror: null as ((e: unknown) => void) | null,
    postMessage: (request: PeakRequest) => {
      setTimeout(() => {
        if (fail) worker.onerror?.({ message: fail });
        else worker.onmessage?.({ data: answer(request) });
      });
    },
    terminate: () => {
      worker.terminated++;
    },
  };
  return worker;
}

function setup(
  tracks: MediaTrack[],
  opts: {
    context?: ReturnType<typeof fakeContext> | null;
    worker?: ReturnType<typeof fakeWorker>;
    shell?: (file: File) => Promise<ShellPeaks | null | undefined>;
    // the worker's decoding; by default it cannot, and the page decodes
    inWorker?: AnalysisEnvironment["decodeInWorker"];
  } = {},
) {
  const media = fakeMedia(tracks);
  const context = opts.context === undefined ? fakeContext() : opts.context;
  const worker = opts.worker ?? fakeWorker();
  const unreadable: string[] = [];
  let contextsMade = 0;
  const watched = watchedAnalysisQueue({
    media: () => media,
    createAudioContext: () => {
      contextsMade++;
      return context;
    },
    startWorker: () => worker as unknown as Worker,
    soundUnreadable: (file, message) => unreadable.push(`${file.name}: ${message}`),
    decodeInShell: opts.shell ?? (async () => undefined),
    decodeInWorker:
      opts.inWorker ??
      (async () => {
        throw new Error("no decoder for this sound");
      }),
  });
  return { media, context, worker, unreadable, contextsMade: () => contextsMade, ...watched };
}

const bytesOf = (length: number) => new Uint8Array(length).map((_, i) => (i * 7) % 256);
const song = (name = "song.mp3", length = 4000) => new File([bytesOf(length)], name, { lastModified: 1000 });

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("audio analysis", () => {
  test("decodes, computes three resolutions, caches and attaches to the first track of that name", async () => {
    const t = setup([track("t1", "song.mp3"), track("t2", "song.mp3")]);
    await t.queue.analyze(song());
    const data = t.state().waveformData!;
    expect([data.multiRes!.overview.length, data.peaks.length, data.multiRes!.detail.length]).toEqual([
      1000, 4000, 16000,
    ]);
    expect(data.peaks).toBe(data.multiRes!.standard);
    expect(Math.max(...data.peaks)).toBe(1);
    expect([data.duration, data.sampleRate]).toEqual([2, 48000]);
    expect(t.media.cachedPeaks["song.mp3-4000-1000"]).toBe(data);
    expect(t.media.log).toEqual(["analyzing t1 true", "waveform t1", "analyzing t1 false"]);
    expect(t.state()).toMatchObject({ loading: false, error: null, progress: 100 });
    expect(t.progress.slice(0, 1)).toEqual([0]);
    expect(t.progress.slice(-3)).toEqual([35, 80, 100]);
    expect([t.context!.closed, t.worker.terminated]).toEqual([1, 1]);
  });

  test("a file seen before reuses its cached peaks without decoding and keeps an existing waveform", async () => {
    const cached: WaveformData = { peaks: [1], duration: 3, sampleRate: 44100 };
    const t = setup([track("t1", "song.mp3", cached), track("t2", "other.mp3")]);
    t.media.cachedPeaks["song.mp3-4000-1000"] = cached;
    t.media.cachedPeaks["other.mp3-4000-1000"] = cached;
    await t.queue.analyze(song());
    await t.queue.analyze(song("other.mp3"));
    expect(t.media.log).toEqual(["waveform t2"]);
    expect(t.state()).toMatchObject({ waveformData: cached, progress: 100, loading: false });
    expect(t.context!.closed).toBe(0);
    expect(t.worker.terminated).toBe(0);
  });

  test("an analysis begins in a task after the one that asked for it, which adds the file's track", async () => {
    const t = setup([track("t1", "song.mp3")]);
    const done = t.queue.analyze(song());
    // every microtask of the asking task runs first: the new track's render is among them
    for (let i = 0; i < 20; i++) await Promise.resolve();
    expect(t.media.log).toEqual([]);
    await new Promise((r) => setTimeout(r, 0));
    expect(t.media.log).toEqual(["analyzing t1 true"]);
    await done;
    expect(t.media.log).toEqual(["analyzing t1 true", "waveform t1", "analyzing t1 false"]);
  });

  test("files run one after the other in the order added", async () => {
    const order: string[] = [];
    const context = fakeContext(async (bytes) => {
      const name = bytes.byteLength === 10 ? "a" : "b";
      order.push(`start ${name}`);
      await new Promise((r) => setTimeout(r, name === "a" ? 30 : 0));
      order.push(`end ${name}`);
      return audioOf(bytes);
    });
    const t = setup([], { context });
    await Promise.all([t.queue.analyze(song("a.mp3", 10)), t.queue.analyze(song("b.mp3", 20))]);
    expect(order).toEqual(["start a", "end a", "start b", "end b"]);
  });

  test("when the promise form fails, the callback form decodes an intact copy of the bytes", async () => {
    let calls = 0;
    const context = fakeContext(async (bytes) => {
      if (++calls === 1) {
        structuredClone(bytes, { transfer: [bytes] }); // the engine takes the buffer, then fails
        throw new TypeError("promise form unsupported");
      }
      return audioOf(bytes);
    });
    const t = setup([track("t1", "song.mp3")], { context });
    await t.queue.analyze(song());
    expect(t.state().error).toBeNull();
    expect(new Uint8Array(context.callbackBytes!)).toEqual(bytesOf(4000));
    expect(context.closed).toBe(1);
  });

  // [name, context, worker, error, whether the user is told the file's sound cannot be decoded]
  const failures: [
    string,
    () => ReturnType<typeof fakeContext> | null,
    () => ReturnType<typeof fakeWorker>,
    string,
    boolean,
  ][] = [
    [
      "no Web Audio",
      () => null,
      () => fakeWorker(),
      "Web Audio API is not supported in your browser.",
      false,
    ],
    [
      "the decoder's message",
      () =>
        fakeContext(() => Promise.reject(new DOMException("Unable to decode audio data", "EncodingError"))),
      () => fakeWorker(),
      "Unable to decode audio data",
      true,
    ],
    [
      "a decoder failure without a message",
      () => fakeContext(() => Promise.reject(null)),
      () => fakeWorker(),
      "Could not decode the audio file. Please try another format.",
      true,
    ],
    [
      "the worker's error text",
      () => fakeContext(),
      () => fakeWorker(() => ({ error: "bad input" })),
      "bad input",
      false,
    ],
    [
      "a worker answer without peaks",
      () => fakeContext(),
      () => fakeWorker(() => ({})),
      "Failed to extract peaks.",
      false,
    ],
    [
      "a worker error event",
      () => fakeContext(),
      () => fakeWorker(undefined, "worker crashed"),
      "worker crashed",
      false,
    ],
  ];
  test.each(failures)("failure: %s", async (_, context, worker, error, told) => {
    const t = setup([track("t1", "song.mp3")], { context: context(), worker: worker() });
    await t.queue.analyze(song());
    expect(t.state()).toMatchObject({ error, loading: false, waveformData: null });
    expect(t.media.log).toEqual(["analyzing t1 true", "analyzing t1 false"]);
    expect(Object.keys(t.media.cachedPeaks)).toEqual([]);
    if (t.context) expect(t.context.closed).toBe(1);
    expect(t.unreadable).toEqual(told ? [`song.mp3: ${error}`] : []);
  });

  // The desktop shell decodes the copy it holds; the engine's decoder (which can stall for good) is never asked,
  // and no audio context is made for it.
  test.each([
    // name, the shell's answer, the analysis's error, whether the user is told
    ["the shell's samples", async (f: File) => shellPeaksOf(await f.arrayBuffer()), null, false],
    ["a file without sound", async () => null, "The file has no sound.", false],
    [
      "the shell's reason",
      () => Promise.reject(new Error("could not decode the sound: Invalid data found when processing input")),
      "could not decode the sound: Invalid data found when processing input",
      true,
    ],
  ] as const)("desktop window: %s", async (_, shell, error, told) => {
    const stalled = fakeContext(() => new Promise(() => {}));
    const t = setup([track("t1", "song.mp3")], { context: stalled, shell });
    await t.queue.analyze(song());
    expect(t.state()).toMatchObject({ error, loading: false });
    if (error === null) expect(t.state().waveformData?.peaks).toHaveLength(4000);
    expect(t.media.log.at(-1)).toBe("analyzing t1 false");
    expect(t.unreadable).toEqual(told ? [`song.mp3: ${error}`] : []);
    expect(t.contextsMade()).toBe(0);
  });

  // The website: a worker decodes the file and reduces it; the page decodes only what the worker cannot.
  test.each([
    // name, the worker's answer, the analysis's error, the waveform's rate, audio contexts made
    [
      "the worker's peaks",
      (r: FileSoundRequest) => {
        const samples = Float32Array.from({ length: 88200 }, (_, i) => (i % 100) / 100);
        const peaksMap: Record<number, ArrayBuffer> = {};
        for (const n of r.numPeaksList ?? []) peaksMap[n] = computePeaks(samples, n).buffer as ArrayBuffer;
        return { sampleRate: 44100, frames: samples.length, peaksMap };
      },
      null,
      44100,
      0,
    ],
    [
      "a video without sound",
      () => ({ sound: { sampleRate: 0, frames: 0, channels: [] } }),
      "The file has no sound.",
      null,
      0,
    ],
    [
      "a sound the worker cannot decode",
      () => ({ error: "this browser has no decoder for ac3" }),
      null,
      48000,
      1,
    ],
  ] as const)("website: %s", async (_, answer, error, rate, contexts) => {
    const worker = fakeWorker((r) =>
      "soundFile" in r ? answer(r as unknown as FileSoundRequest) : answerPeakRequest(r).answer,
    );
    const t = setup([track("t1", "song.mp3")], {
      worker,
      inWorker: (file, counts, end) => decodePeaksInWorker(file, counts, worker as unknown as Worker, end),
    });
    await t.queue.analyze(song());
    expect(t.state()).toMatchObject({ error, loading: false });
    expect(t.state().waveformData?.sampleRate ?? null).toBe(rate);
    if (rate !== null)
      expect([t.state().waveformData!.peaks.length, t.state().waveformData!.duration]).toEqual([4000, 2]);
    expect(t.contextsMade()).toBe(contexts);
    expect(t.unreadable).toEqual([]);
    expect(t.media.log.at(-1)).toBe("analyzing t1 false");
  });

  test("clearing ends a running worker; its analysis settles quietly and the queue starts afresh", async () => {
    const t = setup([track("t1", "song.mp3")], { worker: fakeWorker(() => new Promise(() => {})) });
    t.worker.postMessage = () => {}; // never answers
    const running = t.queue.analyze(song());
    await vi.waitFor(() => expect(t.state().progress).toBe(80));
    t.queue.clear();
    await running;
    expect(t.state()).toEqual(idleAnalysis);
    expect(t.worker.terminated).toBe(1);
    expect(t.context!.closed).toBe(1);
    expect(t.media.log).toEqual(["analyzing t1 true", "analyzing t1 false"]);
  });
});
