// Reads a file's bytes into a blob in memory off the page's thread. Made in one piece, the blob of a 165 MB video
// held the page's thread for 1.5-3.5 s, and again for as long shortly after, whether its bytes came by fetch, in
// pieces or from the media cache: the keys typed meanwhile waited. Built on a worker from blobs of a few MiB, the
// page receives one blob made of those, and its thread is held no longer than 0.3 s.

// The bytes of each blob the whole is made of.
export const IN_MEMORY_PART_BYTES = 4 * 1024 * 1024;

/** What to read: the address of a file on loopback, or a blob whose bytes live elsewhere (the media cache). */
export type BlobSource = string | Blob;

export type BlobRead = { blob: Blob } | { error: string };

/** The bytes of `stream` as one blob made of blobs of about `IN_MEMORY_PART_BYTES`. */
async function blobOfStream(stream: ReadableStream<Uint8Array<ArrayBuffer>>): Promise<Blob> {
  const reader = stream.getReader();
  const parts: Blob[] = [];
  let held: Uint8Array<ArrayBuffer>[] = [];
  let heldBytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (value) {
      held.push(value);
      heldBytes += value.byteLength;
    }
    if (heldBytes >= IN_MEMORY_PART_BYTES || (done && heldBytes > 0)) {
      parts.push(new Blob(held));
      held = [];
      heldBytes = 0;
    }
    if (done) return new Blob(parts);
  }
}

/** Reads `source` into memory: an address is fetched, a blob read through. */
export async function readBlob(source: BlobSource): Promise<BlobRead> {
  try {
    if (typeof source !== "string") return { blob: await blobOfStream(source.stream()) };
    // Kept out of the engine's HTTP cache: the window's engine gathers a response it might keep in a list it
    // copies whole for each piece that arrives, and a 191 MB copy held its network process 4 CPU-seconds.
    const response = await fetch(source, { cache: "no-store" });
    if (!response.ok || response.body === null)
      return { error: `the copy was answered with status ${response.status}` };
    return { blob: await blobOfStream(response.body) };
  } catch (error) {
    return { error: String(error) };
  }
}

/** `readBlob` on a worker of its own, ended afterwards; in place where the page has no workers. */
export function readBlobInWorker(source: BlobSource): Promise<BlobRead> {
  if (typeof Worker === "undefined") return readBlob(source);
  const worker = new Worker(new URL("./blobWorker.ts", import.meta.url), { type: "module" });
  return new Promise<BlobRead>((resolve) => {
    worker.onmessage = (event: MessageEvent<BlobRead>) => resolve(event.data);
    worker.onerror = (event) => resolve({ error: event.message || "the blob's reader failed" });
    worker.postMessage(source);
  }).finally(() => worker.terminate());
}
