// The waveform-peak worker: one request, one answer; the page ends it afterwards.
import { answerPeakRequest, type PeakRequest } from "./computePeaks";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PeakRequest>) => void) | null;
  postMessage: (message: unknown, transfer: Transferable[]) => void;
};

scope.onmessage = (event) => {
  const { answer, transfer } = answerPeakRequest(event.data);
  scope.postMessage(answer, transfer);
};
