// Reads the shell's copy of a download into a blob off the page's thread. Made in one piece, the blob of a
// 165 MB video held the page's thread for 1.5-2 s, and again for as long shortly after, whether its bytes came
// by fetch or in pieces: the keys typed meanwhile waited. Built on a worker from blobs of a few MiB, the page
// receives one blob made of those, and its thread is held no longer than 0.2 s.

// The bytes of each blob the whole is made of.
export const COPY_BLOB_BYTES = 4 * 1024 * 1024;

export type CopyRead = { blob: Blob } | { error: string };

/** Fetches the copy at `address` and answers its bytes as one blob made of blobs of about `COPY_BLOB_BYTES`. */
export async function readCopy(address: string): Promise<CopyRead> {
  try {
    const response = await fetch(address);
    if (!response.ok || response.body === null)
      return { error: `the copy was answered with status ${response.status}` };
    const reader = response.body.getReader();
    const blobs: Blob[] = [];
    let held: Uint8Array<ArrayBuffer>[] = [];
    let heldBytes = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (value) {
        held.push(value);
        heldBytes += value.byteLength;
      }
      if (heldBytes >= COPY_BLOB_BYTES || (done && heldBytes > 0)) {
        blobs.push(new Blob(held));
        held = [];
        heldBytes = 0;
      }
      if (done) return { blob: new Blob(blobs) };
    }
  } catch (error) {
    return { error: String(error) };
  }
}

/** `readCopy` on a worker of its own, ended afterwards; in place where the page has no workers. */
export function readCopyInWorker(address: string): Promise<CopyRead> {
  if (typeof Worker === "undefined") return readCopy(address);
  const worker = new Worker(new URL("./copyWorker.ts", import.meta.url), { type: "module" });
  return new Promise<CopyRead>((resolve) => {
    worker.onmessage = (event: MessageEvent<CopyRead>) => resolve(event.data);
    worker.onerror = (event) => resolve({ error: event.message || "the copy's reader failed" });
    worker.postMessage(address);
  }).finally(() => worker.terminate());
}
