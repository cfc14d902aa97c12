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

/** `listStreams` on a worker of its own, ended afterwards; in place where the page has no workers. */
export function listStreamsInWorker(file: Blob): Promise<StreamList | null> {
  if (typeof Worker === "undefined") return listStreams(file);
  const worker = new Worker(new URL("./streamWorker.ts", import.meta.url), { type: "module" });
  return new Promise<StreamList | null>((resolve) => {
    worker.onmessage = (event: MessageEvent<StreamList | null>) => resolve(event.data);
    worker.onerror = () => resolve(null);
    worker.postMessage(file);
  }).finally(() => worker.terminate());
}
