// Songs and music videos at the sizes users bring them, made by ffmpeg: four-minute songs as MP3, M4A, FLAC and
// WAV, a four-minute music video and 30-second videos as the downloader hands them over (1080p H.264 High at a
// real bitrate with AAC, muxed into an MP4 with its index first), besides a 720p MOV, a 1080p VP9 + Opus WebM, an 8-second 720p AVI
// and two silent 30-second 720p videos (an AVI and an MPEG program stream).
//
// Each file is made once and kept in the build folder, in a folder named after the recipes, so the test files
// of a run (and later runs of the checkout) share it; a file appears under its name only once it is whole. The
// picture is noise over one colour no player shows by accident (red, not black), which keeps the bitrate real:
// a short piece is encoded once and repeated without encoding again, which keeps the making cheap.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { DesktopApp } from "./app";

export type Kind = "audio" | "video";

/** The picture's colour before the noise, as RGB. */
export const PICTURE_RGB = [0xe0, 0x20, 0x20] as const;
export const SONG_SECONDS = 240;
export const VIDEO_SECONDS = 30;

export interface RealMedia {
  /** The file's name, as the track shows it. */
  file: string;
  kind: Kind;
  seconds: number;
}

interface Recipe extends RealMedia {
  /** Files this one is made from. */
  needs: string[];
  /** ffmpeg's arguments without the output; `@name` stands for the path of the file `name`. */
  args: string[];
  /** For a repeated piece (the first of `needs`): how many times it is played in a row; `@list` lists them. */
  repeats?: number;
}

const SONG_SOURCE = "song-source.wav";

// A tone over pink noise: the sound has the detail of music, so an encoder spends its whole bitrate.
const SONG = [
  "-f",
  "lavfi",
  "-i",
  `sine=frequency=660:sample_rate=44100:duration=${SONG_SECONDS}`,
  "-f",
  "lavfi",
  "-i",
  `anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=${SONG_SECONDS}`,
  "-filter_complex",
  "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo",
];

// A piece of noisy picture in H.264 High at a constrained bitrate, as the downloader's 1080p streams come.
function h264Piece(name: string, size: string, fps: number, seconds: number, rate: string): Recipe {
  return {
    file: name,
    kind: "video",
    seconds,
    needs: [],
    args: [
      "-f",
      "lavfi",
      "-i",
      `color=c=0x${PICTURE_RGB.map((c) => c.toString(16)).join("")}:size=${size}:rate=${fps}:duration=${seconds}`,
      "-vf",
      "noise=alls=24:allf=t+u",
      "-c:v",
      "libx264",
      "-preset",
      "superfast",
      "-profile:v",
      "high",
      "-pix_fmt",
      "yuv420p",
      "-b:v",
      rate,
      "-maxrate",
      rate,
      "-bufsize",
      `${2 * Number.parseInt(rate, 10)}M`,
    ],
  };
}

// A video of `seconds`: the piece repeated without encoding, with the song's first seconds as its sound encoded
// by `audio`, or without sound when `audio` is null.
function repeated(
  file: string,
  piece: string,
  pieceSeconds: number,
  audio: string[] | null,
  extra: string[] = [],
  seconds = VIDEO_SECONDS,
): Recipe {
  const sound = audio === null ? [] : ["-i", `@${SONG_SOURCE}`, "-map", "0:v", "-map", "1:a"];
  return {
    file,
    kind: "video",
    seconds,
    needs: audio === null ? [piece] : [piece, SONG_SOURCE],
    args: [
      "-f",
      "concat",
      "-safe",
      "0",
      "-i",
      "@list",
      ...sound,
      "-t",
      String(seconds),
      "-c:v",
      "copy",
      ...(audio ?? []),
      ...extra,
    ],
    repeats: Math.ceil(seconds / pieceSeconds),
  };
}

const AAC_128 = ["-c:a", "aac", "-b:a", "128k", "-ar", "44100"];
const FASTSTART = ["-movflags", "+faststart"];

const PIECES: Recipe[] = [
  h264Piece("piece-1080p30.mp4", "1920x1080", 30, 2, "5M"),
  h264Piece("piece-1080p60.mp4", "1920x1080", 60, 1, "8M"),
  h264Piece("piece-720p30.mp4", "1280x720", 30, 2, "3M"),
  {
    file: "piece-1080p30.webm",
    kind: "video",
    seconds: 2,
    needs: [],
    args: [
      "-f",
      "lavfi",
      "-i",
      `color=c=0x${PICTURE_RGB.map((c) => c.toString(16)).join("")}:size=1920x1080:rate=30:duration=2`,
      "-vf",
      "noise=alls=16:allf=t+u",
      "-c:v",
      "libvpx-vp9",
      "-deadline",
      "realtime",
      "-cpu-used",
      "8",
      "-row-mt",
      "1",
      "-b:v",
      "3M",
      "-g",
      "60",
    ],
  },
];

const VIDEOS: Recipe[] = [
  repeated("video-1080p30.mp4", "piece-1080p30.mp4", 2, AAC_128, FASTSTART),
  repeated("music-video-1080p30.mp4", "piece-1080p30.mp4", 2, AAC_128, FASTSTART, SONG_SECONDS),
  repeated("video-1080p60.mp4", "piece-1080p60.mp4", 1, AAC_128, FASTSTART),
  repeated("video-720p.mov", "piece-720p30.mp4", 2, AAC_128),
  repeated("video-1080p.webm", "piece-1080p30.webm", 2, ["-c:a", "libopus", "-b:a", "128k"]),
  // A container the page's media library does not read (the export then measures the picture with an element);
  // short, since it is exported whole.
  repeated("video-720p.avi", "piece-720p30.mp4", 2, ["-c:a", "libmp3lame", "-b:a", "192k"], [], 8),
  // Silent videos in containers the page's media library does not read: an AVI, and an MPEG program stream of
  // MPEG-2 video as a camcorder or a DVD gives it.
  repeated("video-720p-silent.avi", "piece-720p30.mp4", 2, null),
  {
    file: "video-720p-silent.mpg",
    kind: "video",
    seconds: VIDEO_SECONDS,
    needs: [],
    args: [
      "-f",
      "lavfi",
      "-i",
      `color=c=0x${PICTURE_RGB.map((c) => c.toString(16)).join("")}:size=1280x720:rate=30:duration=${VIDEO_SECONDS}`,
      "-vf",
      "noise=alls=24:allf=t+u",
      "-c:v",
      "mpeg2video",
      "-b:v",
      "6M",
      "-maxrate",
      "6M",
      "-bufsize",
      "3M",
      "-g",
      "15",
      "-f",
      "mpeg",
    ],
  },
];

const RECIPES: Recipe[] = [
  {
    file: SONG_SOURCE,
    kind: "audio",
    seconds: SONG_SECONDS,
    needs: [],
    args: [...SONG, "-c:a", "pcm_s16le"],
  },
  ...[
    ["song.mp3", "-c:a", "libmp3lame", "-b:a", "192k"],
    ["song.m4a", "-c:a", "aac", "-b:a", "192k", ...FASTSTART],
    ["song.flac", "-c:a", "flac"],
    ["song.wav", "-c:a", "pcm_s16le"],
  ].map(([file, ...codec]) => ({
    file,
    kind: "audio" as const,
    seconds: SONG_SECONDS,
    needs: [SONG_SOURCE],
    args: ["-i", `@${SONG_SOURCE}`, ...codec],
  })),
  ...PIECES,
  ...VIDEOS,
];

/** The files the tests add, by name. */
export const REAL_SIZE = {
  mp3: "song.mp3",
  m4a: "song.m4a",
  flac: "song.flac",
  wav: "song.wav",
  mp4_1080p30: "video-1080p30.mp4",
  mp4_1080p30_song: "music-video-1080p30.mp4",
  mp4_1080p60: "video-1080p60.mp4",
  mov_720p: "video-720p.mov",
  webm_1080p: "video-1080p.webm",
  avi_720p: "video-720p.avi",
  avi_720p_silent: "video-720p-silent.avi",
  mpg_720p_silent: "video-720p-silent.mpg",
} as const;

export const FOLDER = resolve(
  "build",
  `test-media-${createHash("sha256").update(JSON.stringify(RECIPES)).digest("hex").slice(0, 12)}`,
);

function recipe(name: string): Recipe {
  const found = RECIPES.find((r) => r.file === name);
  if (!found) throw new Error(`no recipe makes ${name}`);
  return found;
}

/** What the tests need to know of a file: its name, kind and length. */
export function describeMedia(name: string): RealMedia {
  const { file, kind, seconds } = recipe(name);
  return { file, kind, seconds };
}

/** The path of the file `name`, made first when no run has made it yet. */
export function realMedia(name: string): string {
  const path = join(FOLDER, name);
  if (existsSync(path)) return path;
  const r = recipe(name);
  mkdirSync(FOLDER, { recursive: true });
  for (const need of r.needs) realMedia(need);
  // Another test process may make the same file at the same time: each writes its own and renames it whole.
  const part = join(FOLDER, `.${process.pid}-${name}`);
  const list = `${part}.txt`;
  if (r.repeats !== undefined) writeFileSync(list, `file '${join(FOLDER, r.needs[0])}'\n`.repeat(r.repeats));
  const resolved = (a: string) => (a === "@list" ? list : a.startsWith("@") ? join(FOLDER, a.slice(1)) : a);
  try {
    execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...r.args.map(resolved), part], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    renameSync(part, path);
  } finally {
    rmSync(part, { force: true });
    rmSync(list, { force: true });
  }
  return path;
}

/** Removes every track through its header's button. */
export async function removeTracks(app: DesktopApp): Promise<void> {
  const b = app.browser;
  await b.execute(() => {
    for (const button of document.querySelectorAll<HTMLButtonElement>("[data-track-header] button[title]"))
      if (button.title === "Remove Track") button.click();
  });
  await b.waitUntil(async () => !(await b.$("[data-track-header]").isExisting()), {
    timeout: 10_000,
    timeoutMsg: "the earlier tracks were not removed",
  });
}

/**
 * Removes every track, then hands the file to the timeline slot's file input as the file chooser would; waits
 * `timeout` ms for it to become the track.
 */
export async function addThroughSlot(
  app: DesktopApp,
  path: string,
  kind: Kind,
  timeout = 30_000,
): Promise<void> {
  const b = app.browser;
  await removeTracks(app);
  await b.$(`[data-timeline] [data-media-input="${kind}"]`).addValue(path);
  const name = path.split("/").at(-1) ?? path;
  await b.$(`[data-track-header="${kind}"] span[title="${name}"]`).waitForExist({
    timeout,
    timeoutMsg: `${name} did not become the ${kind} track`,
  });
}

/** Peak pixels (the waveform's purple) in the canvas of the `k` track's lane: a script for the page. */
export const peakPixelsInPage = (k: string): number => {
  const canvas = document.querySelector(
    `[data-track-lane="${k}"] [data-waveform]`,
  ) as HTMLCanvasElement | null;
  if (!canvas || canvas.width === 0 || canvas.height === 0) return 0;
  const data = canvas.getContext("2d")?.getImageData(0, 0, canvas.width, canvas.height).data ?? [];
  let purple = 0;
  for (let i = 0; i < data.length; i += 4)
    if (data[i + 2] > 100 && data[i + 1] < 100 && data[i + 3] > 0) purple++;
  return purple;
};

/** Peak pixels (the waveform's purple) in the canvas of the `kind` track's lane. */
export const waveformPixels = (app: DesktopApp, kind: Kind): Promise<number> =>
  app.browser.execute(peakPixelsInPage, kind);

/** The mean colour of the middle of the preview box as the window shows it (a screenshot read by ffmpeg). */
export async function previewMiddle(app: DesktopApp): Promise<number[]> {
  // the whole window: this driver takes no screenshot of one element
  const shot = join(app.home, "window.png");
  await app.browser.saveScreenshot(shot);
  const rect = await app.browser.execute(() => {
    const r = (document.querySelector("[data-preview-box]") as HTMLElement).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const crop = `crop=16:16:${Math.round(rect.x) - 8}:${Math.round(rect.y) - 8}`;
  const rgb = rgbFrame(shot, { filter: crop });
  const mean = [0, 0, 0];
  for (let i = 0; i < rgb.length; i += 3)
    for (let c = 0; c < 3; c++) mean[c] += rgb[i + c] / (rgb.length / 3);
  return mean.map(Math.round);
}

/** One picture of `file` (the frame at `atSec` of a video) as RGB bytes, after the ffmpeg filter `filter`. */
export function rgbFrame(file: string, { atSec, filter }: { atSec?: number; filter?: string } = {}): Buffer {
  const seek = atSec === undefined ? [] : ["-ss", atSec.toFixed(3)];
  const filtered = filter === undefined ? [] : ["-vf", filter];
  const args = ["-hide_banner", "-v", "error", ...seek, "-i", file, "-frames:v", "1", ...filtered];
  return execFileSync("ffmpeg", [...args, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], {
    maxBuffer: 64 * 1024 * 1024,
  });
}
