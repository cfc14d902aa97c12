// Plans the sprites of a 4-minute song (60 lines in two rows, feather, a countdown and an intro card) at
// 1920 x 1080, 60 fps, and makes everything the desktop road uploads: background PNG, mixed WAV, sprites.
import type { LyricsLine } from "../../page/editor/lyrics/types";
import { renderBackgroundPng, spriteMetaWire, spriteUploadBody } from "../../page/export/controller/spriteRoad";
import type { ExportSnapshot } from "../../page/export/exportTypes";
import { buildSpritePlan } from "../../page/export/sprites/buildSpritePlan";
import type { SpritePlan } from "../../page/export/sprites/types";
import { mixdownTracks } from "../../page/export/stream/audioMix";
import { encodeWav } from "../../page/media/wavFile";
import type { MediaTrack } from "../../page/media/types";
import { bytesToBase64 } from "../browser/pages/base64";
import { defaultStyleConfig, type StyleConfig } from "../../page/render/styleConfig";

const DURATION = 240;
const WORDS = ["under", "the", "silver", "moon", "we", "sing", "every", "word"];

function songLines(): LyricsLine[] {
  const lines: LyricsLine[] = [];
  for (let i = 0; i < 60; i++) {
    const start = 8 + i * 3.8;
    const n = 4 + (i % 4);
    const step = 3.2 / n;
    const syllables = Array.from({ length: n }, (_, k) => ({
      id: `l${i}-${k}`,
      text: WORDS[(i + k) % WORDS.length],
      startTime: start + k * step,
      endTime: start + (k + 1) * step - 0.02,
    }));
    lines.push({
      id: `l${i}`,
      text: syllables.map((s) => s.text).join(" "),
      syllables,
      startTime: start,
      endTime: start + 3.2 - 0.02,
      isVerseStart: i % 8 === 0,
    });
  }
  return lines;
}

function wavUrl(): string {
  const rate = 48000;
  const n = rate * DURATION;
  const channel = new Float32Array(n);
  for (let i = 0; i < n; i++) channel[i] = 0.2 * Math.sin((2 * Math.PI * 440 * i) / rate);
  const wav = encodeWav({ numberOfChannels: 2, sampleRate: rate, length: n, getChannelData: () => channel });
  return URL.createObjectURL(new Blob([wav as Uint8Array<ArrayBuffer>], { type: "audio/wav" }));
}

const style: StyleConfig = {
  ...defaultStyleConfig,
  layoutMode: "two-rows",
  sweepFeather: 4,
  countdownStyle: "numbers",
  countdownDuration: 3,
  introStyle: "center",
  introDuration: 5,
  bgType: "color",
};


const lines = songLines();
const songMeta = { title: "Silver Moon", composer: "Bench", note: "4 minutes" };
let planned: SpritePlan | null = null;

/** Plans the song; the bench reads the processes' CPU time around this call alone. */
async function planSong() {
  const t0 = performance.now();
  planned = await buildSpritePlan({ lines, style, duration: DURATION, fps: 60, width: 1920, height: 1080, songMeta });
  return { planMs: performance.now() - t0, totalFrames: planned.totalFrames, sprites: planned.sprites.length };
}

/** Makes what the desktop road uploads besides the plan: background PNG, mixed WAV and the sprite bodies. */
async function prepareUploads() {
  const plan = planned;
  if (!plan) throw new Error("plan the song first");
  const track: MediaTrack = {
    id: "t",
    name: "song.wav",
    url: wavUrl(),
    type: "audio",
    volume: 1,
    offset: 0,
    duration: DURATION,
    originalOffset: 0,
    originalDuration: DURATION,
    waveformData: null,
    isMuted: false,
  };
  const snapshot: ExportSnapshot = {
    lines,
    tracks: [track],
    styleConfig: style,
    duration: DURATION,
    mediaUrl: track.url,
    mediaType: "audio",
    songMeta,
  };
  const t1 = performance.now();
  const bg = await renderBackgroundPng(snapshot, 1920, 1080);
  const mix = await mixdownTracks([track], DURATION);
  const wav = mix ? encodeWav(mix) : new Uint8Array(0);
  const bodies = plan.sprites.map(spriteUploadBody);
  const prepareMs = performance.now() - t1;
  return {
    prepareMs,
    sprites: plan.sprites.map(spriteMetaWire),
    bodies: bodies.map(bytesToBase64),
    bg: bytesToBase64(bg),
    wav: bytesToBase64(wav),
  };
}

declare global {
  interface Window {
    planSong: typeof planSong;
    prepareUploads: typeof prepareUploads;
  }
}
window.planSong = planSong;
window.prepareUploads = prepareUploads;
