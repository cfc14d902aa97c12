// The copy reader's worker: reads one copy, answers once; the page ends it afterwards.
import { readCopy } from "./copyReader";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<string>) => void) | null;
  postMessage: (message: unknown) => void;
};

scope.onmessage = async (event) => {
  scope.postMessage(await readCopy(event.data));
};
