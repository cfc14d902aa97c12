// The waveform worker: one request, one answer; the page ends it afterwards. A request holds either one
// channel's samples to reduce to peaks, or the address of the desktop shell's decoded sound to read, split and
// reduce.
import { answerPeakRequest, type PeakRequest } from "./computePeaks";
import { answerSoundRequest, isSoundRequest, type SoundRequest } from "./soundRequest";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PeakRequest | SoundRequest>) => void) | null;
  postMessage: (message: unknown, transfer: Transferable[]) => void;
};

scope.onmessage = async (event) => {
  const { answer, transfer } = isSoundRequest(event.data)
    ? await answerSoundRequest(event.data)
    : answerPeakRequest(event.data);
  scope.postMessage(answer, transfer);
};
