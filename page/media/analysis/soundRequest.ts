// The waveform worker's second kind of request: the shell's decoded sound read from its loopback address and
// split into channels off the page's own thread (the export's mix-down). A song's samples are some 90 MB: read,
// copied and walked on the page's thread they held it still for seconds.
import { readFloatWav, readWholeBody, splitChannels } from "./floatWav";

export interface SoundRequest {
  soundUrl: string;
}

export type SoundAnswer =
  | { sound: { sampleRate: number; frames: number; channels: ArrayBuffer[] } }
  | { error: string };

export const isSoundRequest = (request: unknown): request is SoundRequest =>
  typeof (request as SoundRequest | null)?.soundUrl === "string";

export async function answerSoundRequest(
  request: SoundRequest,
  fetchSound: typeof fetch = fetch,
): Promise<{ answer: SoundAnswer; transfer: ArrayBuffer[] }> {
  try {
    // Kept out of the engine's HTTP cache, as the reading of a copy is (`blobReader.ts`).
    const response = await fetchSound(request.soundUrl, { cache: "no-store" });
    if (!response.ok) throw new Error(`the decoded sound could not be read (${response.status})`);
    const wav = readFloatWav(await readWholeBody(response));
    const buffers = splitChannels(wav).map((c) => c.buffer as ArrayBuffer);
    return {
      answer: { sound: { sampleRate: wav.sampleRate, frames: wav.frames, channels: buffers } },
      transfer: buffers,
    };
  } catch (error) {
    return { answer: { error: error instanceof Error ? error.message : String(error) }, transfer: [] };
  }
}
