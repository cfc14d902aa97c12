// The blob reader's worker: reads one source into memory, answers once; the page ends it afterwards.
import { type BlobSource, readBlob } from "./blobReader";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BlobSource>) => void) | null;
  postMessage: (message: unknown) => void;
};

// The window's engine keeps a blob's bytes in another process, and answers a blob's size (posting the blob asks
// for it, on the page's thread) only once that process has taken every part sent before. Asked at once, the page
// stood still 0.3-0.75 s while the parts of a 191 MB file went in. A small blob read back through the same road
// comes back after them, and the size is then answered at once.
async function afterPartsTaken(): Promise<void> {
  const address = URL.createObjectURL(new Blob([new Uint8Array(1)]));
  try {
    await (await fetch(address)).arrayBuffer();
  } finally {
    URL.revokeObjectURL(address);
  }
}

scope.onmessage = async (event) => {
  const read = await readBlob(event.data);
  if ("blob" in read) await afterPartsTaken().catch(() => {});
  scope.postMessage(read);
};
