// The song's audible tracks mixed offline into one stereo buffer, and that buffer as a 16-bit WAV file.
import { decodeSoundInWorker, startPeakWorker } from "../../media/analysis/decodeAudio";
import { shellCopyAddress } from "../../media/playbackAddress";
import { decodeInShell, toAudioBuffer } from "../../media/shellSound";
import type { MediaTrack } from "../../media/types";

export const MIX_RATE = 48000;
export const MIX_CHANNELS = 2;

/** True when the bytes are a video file the media library reads and it holds no sound track. */
async function holdsNoSound(bytes: ArrayBuffer): Promise<boolean> {
  try {
    const mb = await import("mediabunny");
    const input = new mb.Input({ formats: mb.ALL_FORMATS, source: new mb.BufferSource(bytes) });
    try {
      return (await input.getPrimaryVideoTrack()) !== null && (await input.getPrimaryAudioTrack()) === null;
    } finally {
      input.dispose();
    }
  } catch {
    return false;
  }
}

/**
 * A track's sound; null for a video without one. In the desktop window the shell decodes it from the copy its
 * elements play; elsewhere (and for a track the shell holds no copy of) the browser decodes the file, on a worker
 * where it can.
 */
async function decodeTrack(track: MediaTrack, context: BaseAudioContext): Promise<AudioBuffer | null> {
  const copy = shellCopyAddress(track.url);
  if (copy !== null) {
    try {
      return await decodeInShell(copy, context);
    } catch (error) {
      throw new Error(
        `Failed to decode track "${track.name}": ${error instanceof Error ? error.message : error}`,
      );
    }
  }
  const response = await fetch(track.url);
  if (!response.ok) throw new Error(`Failed to read track "${track.name}": ${response.status}`);
  const file = await response.blob();
  // Decoded on a worker, the page's thread only copies the samples, a slice at a time; Web Audio makes a song's
  // buffer on it in one go.
  try {
    const sound = await decodeSoundInWorker(file, startPeakWorker());
    return sound === null ? null : await toAudioBuffer(sound, context);
  } catch (error) {
    console.info(`the sound of ${track.name} is decoded on the page: ${String(error)}`);
  }
  const bytes = await file.arrayBuffer();
  if (track.type === "video" && (await holdsNoSound(bytes))) return null;
  return context.decodeAudioData(bytes);
}

/**
 * The tracks mixed as the timeline plays them; null when nothing is audible or there is no time. A video with no
 * sound track plays silence: it is left out rather than failing the decoder, and when nothing else sounds the
 * mix is null as well.
 */
export async function mixdownTracks(
  tracks: readonly MediaTrack[],
  duration: number,
): Promise<AudioBuffer | null> {
  const audible = tracks.filter((track) => !track.isMuted && track.volume > 0);
  if (audible.length === 0 || !(duration > 0)) return null;
  const context = new OfflineAudioContext(MIX_CHANNELS, Math.ceil(duration * MIX_RATE), MIX_RATE);
  let sounding = 0;
  await Promise.all(
    audible.map(async (track) => {
      const decoded = await decodeTrack(track, context);
      if (!decoded) return;
      sounding += 1;
      const source = context.createBufferSource();
      source.buffer = decoded;
      const gain = context.createGain();
      gain.gain.value = track.volume;
      source.connect(gain).connect(context.destination);
      // file time = timeline time − originalOffset
      const at = Math.max(0, track.offset);
      source.start(at, Math.max(0, at - track.originalOffset), track.duration);
    }),
  );
  return sounding > 0 ? context.startRendering() : null;
}
