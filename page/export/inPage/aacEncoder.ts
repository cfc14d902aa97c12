// Whether the page can encode the song's sound as AAC; asked once per page unless the answer was a failure.
import { isDesktop } from "../../frame/bridge";

export const AAC_BITRATE = 192000;
export const AAC_CHANNELS = 2;
export const AAC_SAMPLE_RATE = 48000;

let pending: Promise<"native"> | null = null;

async function askAac(): Promise<"native"> {
  const mb = await import("mediabunny");
  // Some browsers (Debian's Chromium among them) ship no AAC encoder. The library's own encoder fills the
  // gap; it must be registered before the first question, because the library remembers its answers.
  if (!isDesktop()) {
    const { registerAacEncoder } = await import("@mediabunny/aac-encoder");
    registerAacEncoder();
  }
  const ok = await mb.canEncodeAudio("aac", {
    numberOfChannels: AAC_CHANNELS,
    sampleRate: AAC_SAMPLE_RATE,
    bitrate: AAC_BITRATE,
  });
  if (!ok) throw new Error("AAC fallback is only available in web builds");
  console.log("[export] web AAC encoder: native");
  return "native";
}

/** Resolves to "native" when AAC can be encoded; the promise is shared, and a failed one is forgotten. */
export function ensureAacEncoder(): Promise<"native"> {
  if (!pending) {
    const asked = askAac();
    pending = asked;
    asked.catch(() => {
      if (pending === asked) pending = null;
    });
  }
  return pending;
}
