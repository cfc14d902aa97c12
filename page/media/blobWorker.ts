// The blob reader's worker: reads one source into memory, answers once; the page ends it afterwards.
import { type BlobSource, readBlob } from "./blobReader";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BlobSource>) => void) | null;
  postMessage: (message: unknown) => void;
};

scope.onmessage = async (event) => {
  scope.postMessage(await readBlob(event.data));
};
