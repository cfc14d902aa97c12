// The desktop shell's decoded sound: the WAV files its encoder writes, read into buffers channel by channel,
// and the decoded copy let go of in every outcome.
import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  calls: [] as { name: string; args: unknown }[],
  sound: null as string | null,
  peaks: null as unknown,
  refusal: null as string | null, // the shell's plain text when it cannot decode the file
}));

vi.mock("../../../page/frame/bridge", () => ({
  invokeCommand: async (name: string, args: unknown) => {
    bridge.calls.push({ name, args });
    if (name === "plugin:media|sound" && bridge.refusal !== null) throw bridge.refusal;
    if (name === "plugin:media|peaks" && bridge.peaks instanceof Error) throw bridge.peaks.message;
    return name === "plugin:media|sound" ? bridge.sound : name === "plugin:media|peaks" ? bridge.peaks : null;
  },
}));

import { readWholeBody } from "../../../page/media/analysis/floatWav";
import { answerSoundRequest, type SoundRequest } from "../../../page/media/analysis/soundRequest";
import {
  decodeSoundEarly,
  readFloatWav,
  readShellSound,
  shellPeaks,
  toAudioBuffer,
} from "../../../page/media/shellSound";

interface WavParts {
  tag?: number; // 3: float, 0xfffe: extensible with a float sub-format, 1: integer PCM
  channels: number;
  bits?: number;
  streamed?: boolean; // sizes written as 0xFFFFFFFF, as the encoder does on a pipe
  extraChunk?: number; // bytes of a chunk before the data (an odd size shifts the samples off a boundary)
  samples: readonly number[];
}

function wav({
  tag = 3,
  channels,
  bits = 32,
  streamed = false,
  extraChunk = 0,
  samples,
}: WavParts): ArrayBuffer {
  const fmtSize = tag === 0xfffe ? 40 : 16;
  const pad = extraChunk % 2;
  const extra = extraChunk > 0 ? 8 + extraChunk + pad : 0;
  const dataSize = samples.length * 4;
  const out = new DataView(new ArrayBuffer(12 + 8 + fmtSize + extra + 8 + dataSize));
  const text = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) out.setUint8(at + i, s.charCodeAt(i));
  };
  text(0, "RIFF");
  out.setUint32(4, streamed ? 0xffffffff : out.byteLength - 8, true);
  text(8, "WAVE");
  text(12, "fmt ");
  out.setUint32(16, fmtSize, true);
  out.setUint16(20, tag, true);
  out.setUint16(22, channels, true);
  out.setUint32(24, 48000, true);
  out.setUint32(28, 48000 * channels * 4, true);
  out.setUint16(32, channels * 4, true);
  out.setUint16(34, bits, true);
  if (tag === 0xfffe) out.setUint16(20 + 24, 3, true);
  let at = 20 + fmtSize;
  if (extraChunk > 0) {
    text(at, "LIST");
    out.setUint32(at + 4, extraChunk, true);
    at += extra;
  }
  text(at, "data");
  out.setUint32(at + 4, streamed ? 0xffffffff : dataSize, true);
  for (const [i, v] of samples.entries()) out.setFloat32(at + 8 + i * 4, v, true);
  return out.buffer;
}

const stereo = [0.5, -0.25, 0.125, 1, -1, 0];

describe("reading the decoded sound", () => {
  it.each([
    [
      "the encoder's form: extensible, streamed sizes",
      { tag: 0xfffe, channels: 2, streamed: true, samples: stereo },
    ],
    ["plain float with its sizes", { channels: 2, samples: stereo }],
    ["samples off a four-byte boundary", { channels: 2, extraChunk: 5, samples: stereo }],
    ["mono", { channels: 1, samples: [0.5, -0.5, 0.25] }],
  ] as const)("%s", (_, parts) => {
    const read = readFloatWav(wav(parts));
    expect([read.channels, read.sampleRate, read.frames]).toEqual([
      parts.channels,
      48000,
      parts.samples.length / parts.channels,
    ]);
    expect([...read.samples]).toEqual(parts.samples);
  });

  it.each([
    ["16-bit samples", wav({ tag: 1, bits: 16, channels: 2, samples: stereo }), "not 32-bit float samples"],
    ["not a WAV file", new TextEncoder().encode("ID3 an mp3").buffer, "not a WAV file"],
    ["a header without data", wav({ channels: 2, samples: [] }).slice(0, 36), "has no samples"],
  ] as const)("refuses %s", (_, bytes, text) => {
    expect(() => readFloatWav(bytes as ArrayBuffer)).toThrow(text);
  });
});

function fakeContext() {
  return {
    createBuffer: (channels: number, length: number, sampleRate: number) => {
      const data = Array.from({ length: channels }, () => new Float32Array(length));
      return { numberOfChannels: channels, length, sampleRate, getChannelData: (ch: number) => data[ch] };
    },
  } as unknown as Pick<BaseAudioContext, "createBuffer">;
}

// The waveform worker run in this thread: the same answer, posted back after a turn.
function inThreadWorker() {
  const worker = {
    terminated: 0,
    onmessage: null as ((e: { data: unknown }) => void) | null,
    onerror: null as ((e: unknown) => void) | null,
    postMessage: (request: SoundRequest) => {
      answerSoundRequest(request).then(({ answer }) => worker.onmessage?.({ data: answer }));
    },
    terminate: () => {
      worker.terminated++;
    },
  };
  return worker;
}

describe("the shell's decoding of a copy", () => {
  const SOUND = "http://127.0.0.1:40000/token/sound-1";
  beforeEach(() => {
    bridge.calls.length = 0;
    bridge.sound = SOUND;
  });

  it("gives each channel its samples and lets the decoded copy go", async () => {
    globalThis.fetch = vi.fn(
      async () => new Response(wav({ tag: 0xfffe, channels: 2, streamed: true, samples: stereo })),
    );
    const worker = inThreadWorker();
    const sound = (await readShellSound("http://127.0.0.1:40000/token/copy-1", worker as never))!;
    expect(vi.mocked(globalThis.fetch)).toHaveBeenCalledWith(SOUND, { cache: "no-store" });
    const buffer = await toAudioBuffer(sound, fakeContext());
    expect([...buffer.getChannelData(0)]).toEqual([0.5, 0.125, -1]);
    expect([...buffer.getChannelData(1)]).toEqual([-0.25, 1, 0]);
    expect(worker.terminated).toBe(1);
    expect(bridge.calls).toEqual([
      { name: "plugin:media|sound", args: { url: "http://127.0.0.1:40000/token/copy-1" } },
      { name: "plugin:media|release", args: { url: SOUND } },
    ]);
  });

  it("answers null for a file without sound and lets the copy go when it cannot be read", async () => {
    bridge.sound = null;
    const silent = inThreadWorker();
    expect(await readShellSound("http://x/copy", silent as never)).toBeNull();
    expect(silent.terminated).toBe(1);
    bridge.sound = SOUND;
    globalThis.fetch = vi.fn(async () => new Response("gone", { status: 404 }));
    const worker = inThreadWorker();
    await expect(readShellSound("http://x/copy", worker as never)).rejects.toThrow("could not be read (404)");
    expect(worker.terminated).toBe(1);
    expect(bridge.calls.at(-1)).toEqual({ name: "plugin:media|release", args: { url: SOUND } });
  });
  it("reads a body whose pieces outgrow its declared length", async () => {
    const bytes = new Uint8Array(wav({ channels: 1, samples: [0.25, -0.5, 1] }));
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(bytes.subarray(0, 10));
        controller.enqueue(bytes.subarray(10));
        controller.close();
      },
    });
    const response = new Response(body, { headers: { "Content-Length": "12" } });
    expect(new Uint8Array(await readWholeBody(response))).toEqual(bytes);
  });
});

describe("the waveform the shell reduces", () => {
  const SOUND = "http://127.0.0.1:40000/token/sound-2";
  beforeEach(() => {
    bridge.calls.length = 0;
    bridge.sound = SOUND;
  });

  it("asks for the peaks of the decoded copy, then lets it go; the samples never reach the page", async () => {
    globalThis.fetch = vi.fn();
    bridge.peaks = { sampleRate: 48000, frames: 96000, peaks: { "2": [0.5, 1], "3": [1, 0, 1] } };
    expect(await shellPeaks("http://x/copy", [2, 3])).toEqual({
      sampleRate: 48000,
      frames: 96000,
      peaks: { 2: [0.5, 1], 3: [1, 0, 1] },
    });
    expect(bridge.calls).toEqual([
      { name: "plugin:media|sound", args: { url: "http://x/copy" } },
      { name: "plugin:media|peaks", args: { url: SOUND, counts: [2, 3] } },
      { name: "plugin:media|release", args: { url: SOUND } },
    ]);
    expect(globalThis.fetch).not.toHaveBeenCalled();
  });

  it("answers null without sound and lets the copy go when the shell cannot reduce it", async () => {
    bridge.sound = null;
    expect(await shellPeaks("http://x/copy", [2])).toBeNull();
    bridge.sound = SOUND;
    bridge.peaks = new Error("the decoded sound is not a WAV file");
    await expect(shellPeaks("http://x/copy", [2])).rejects.toThrow("the decoded sound is not a WAV file");
    expect(bridge.calls.at(-1)).toEqual({ name: "plugin:media|release", args: { url: SOUND } });
  });

  it.each([
    ["the waveform", () => shellPeaks("http://x/copy", [2])],
    [
      "the waveform of a decoding begun as the track was added",
      () => {
        decodeSoundEarly("http://x/early");
        return shellPeaks("http://x/early", [2]);
      },
    ],
    ["the export's samples", () => readShellSound("http://x/copy", inThreadWorker() as never)],
  ])("%s: rejects with the shell's reason as the error's message", async (_, ask) => {
    const reason = "the file's format (hls) is not one this program reads";
    bridge.refusal = reason;
    try {
      const refused = ask();
      await expect(refused).rejects.toBeInstanceOf(Error);
      await expect(refused).rejects.toThrow(reason);
    } finally {
      bridge.refusal = null;
    }
  });
});
