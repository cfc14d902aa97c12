// The stream worker: lists one file's streams, answers once; the page ends it afterwards.
import { listStreams } from "./streamList";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Blob>) => void) | null;
  postMessage: (message: unknown) => void;
};

scope.onmessage = async (event) => {
  scope.postMessage(await listStreams(event.data));
};
