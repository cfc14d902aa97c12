// The streams of a media file as its container lists them (nothing is decoded). Read by the stream worker: the
// media library walks the container, which for an MP3 without an index means every frame of the song.

export interface StreamList {
  streams: { codec: string | null; isAudio: boolean }[];
}

/** The file's streams, or null when its container is not one the media library reads. */
export async function listStreams(file: Blob): Promise<StreamList | null> {
  try {
    const mb = await import("mediabunny");
    const formats = [mb.MP4, mb.QTFF, mb.MATROSKA, mb.WEBM, mb.OGG, mb.WAVE, mb.MP3, mb.ADTS, mb.FLAC];
    const input = new mb.Input({ formats, source: new mb.BlobSource(file) });
    try {
      const tracks = await input.getTracks();
      return { streams: tracks.map((t) => ({ codec: t.codec, isAudio: t.isAudioTrack() })) };
    } finally {
      input.dispose();
    }
  } catch {
    return null;
  }
}

// The encoder's names of the codecs whose names the media library gives otherwise.
const LIBRARY_CODEC_OF_ENCODERS: Record<string, string> = { h264: "avc" };

/**
 * The streams as the desktop shell's encoder lists them ({codec, kind}, by its own names), named as the media library
 * names them.
 */
export function encoderStreamList(streams: readonly { codec: string; kind: string }[]): StreamList {
  return {
    streams: streams.map(({ codec, kind }) => ({
      codec: LIBRARY_CODEC_OF_ENCODERS[codec] ?? codec,
      isAudio: kind === "audio",
    })),
  };
}

// The streams of files the shell holds a copy of, as its encoder listed them when it measured the file's length:
// they are not read again.
const listedByShell = new WeakMap<Blob, StreamList>();

/** Keeps the streams the shell's encoder listed for `file`, for its check. */
export function rememberStreams(file: Blob, list: StreamList): void {
  listedByShell.set(file, list);
}

/**
 * The file's streams as the shell listed them, else `listStreams` on a worker of its own, ended afterwards (in place
 * where the page has no workers). In the window the worker's reading of a song's every frame ran while the song
 * loaded, beside the page's thread on the same CPUs.
 */
export function listStreamsOf(file: Blob): Promise<StreamList | null> {
  const known = listedByShell.get(file);
  if (known !== undefined) return Promise.resolve(known);
  if (typeof Worker === "undefined") return listStreams(file);
  const worker = new Worker(new URL("./streamWorker.ts", import.meta.url), { type: "module" });
  return new Promise<StreamList | null>((resolve) => {
    worker.onmessage = (event: MessageEvent<StreamList | null>) => resolve(event.data);
    worker.onerror = () => resolve(null);
    worker.postMessage(file);
  }).finally(() => worker.terminate());
}
