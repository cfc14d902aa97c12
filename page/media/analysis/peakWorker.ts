// The waveform worker: one request, one answer; the page ends it afterwards. A request holds one channel's
// samples to reduce to peaks, the address of the desktop shell's decoded sound to read, split and reduce, or (in
// the website) a file whose sound the worker decodes and reduces itself.
import { answerPeakRequest, type PeakRequest } from "./computePeaks";
import { answerFileSoundRequest, type FileSoundRequest, isFileSoundRequest } from "./fileSound";
import { answerSoundRequest, isSoundRequest, type SoundRequest } from "./soundRequest";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PeakRequest | SoundRequest | FileSoundRequest>) => void) | null;
  postMessage: (message: unknown, transfer: Transferable[]) => void;
};

scope.onmessage = async (event) => {
  const request = event.data;
  const { answer, transfer } = isSoundRequest(request)
    ? await answerSoundRequest(request)
    : isFileSoundRequest(request)
      ? await answerFileSoundRequest(request)
      : answerPeakRequest(request);
  scope.postMessage(answer, transfer);
};
