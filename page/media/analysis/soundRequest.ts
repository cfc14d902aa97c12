// The sound worker's second kind of request: the shell's decoded sound read from its loopback address, split
// into channels, and reduced to peaks, all off the page's own thread. A song's samples are some 90 MB: read,
// copied and walked on the page's thread they held it still for seconds.
import { computePeaks } from "./computePeaks";
import { readFloatWav, readWholeBody, splitChannels } from "./floatWav";

export interface SoundRequest {
  soundUrl: string;
  /** Peak counts to compute from the first channel; none when only the samples are wanted. */
  numPeaksList: number[];
}

export type SoundAnswer =
  | {
      sound: { sampleRate: number; frames: number; channels: ArrayBuffer[] };
      peaksMap: Record<number, ArrayBuffer>;
    }
  | { error: string };

export const isSoundRequest = (request: unknown): request is SoundRequest =>
  typeof (request as SoundRequest | null)?.soundUrl === "string";

export async function answerSoundRequest(
  request: SoundRequest,
  fetchSound: typeof fetch = fetch,
): Promise<{ answer: SoundAnswer; transfer: ArrayBuffer[] }> {
  try {
    const response = await fetchSound(request.soundUrl);
    if (!response.ok) throw new Error(`the decoded sound could not be read (${response.status})`);
    const wav = readFloatWav(await readWholeBody(response));
    const channels = splitChannels(wav);
    const peaksMap: Record<number, ArrayBuffer> = {};
    if (wav.frames > 0)
      for (const n of request.numPeaksList) peaksMap[n] = computePeaks(channels[0], n).buffer as ArrayBuffer;
    const buffers = channels.map((c) => c.buffer as ArrayBuffer);
    return {
      answer: { sound: { sampleRate: wav.sampleRate, frames: wav.frames, channels: buffers }, peaksMap },
      transfer: [...buffers, ...Object.values(peaksMap)],
    };
  } catch (error) {
    return { answer: { error: error instanceof Error ? error.message : String(error) }, transfer: [] };
  }
}
