import { beforeEach, describe, expect, test, vi } from "vitest";

const calls: string[] = [];
const answers: boolean[] = [];

vi.mock("mediabunny", () => ({
  canEncodeAudio: vi.fn(async (codec: string, options: object) => {
    calls.push(`ask ${codec} ${JSON.stringify(options)}`);
    return answers.shift() ?? false;
  }),
}));
vi.mock("@mediabunny/aac-encoder", () => ({
  registerAacEncoder: vi.fn(() => calls.push("register")),
}));

async function freshModule() {
  vi.resetModules();
  return import("../../../../page/export/inPage/aacEncoder");
}

beforeEach(() => {
  calls.length = 0;
  answers.length = 0;
  vi.spyOn(console, "log").mockImplementation(() => {});
});

describe("ensureAacEncoder", () => {
  test("registers the page's own encoder before asking, then shares the one answer", async () => {
    const { ensureAacEncoder } = await freshModule();
    answers.push(true);
    const first = ensureAacEncoder();
    expect(ensureAacEncoder()).toBe(first);
    await expect(first).resolves.toBe("native");
    await expect(ensureAacEncoder()).resolves.toBe("native");
    expect(calls).toEqual(["register", 'ask aac {"numberOfChannels":2,"sampleRate":48000,"bitrate":192000}']);
    expect(console.log).toHaveBeenCalledWith("[export] web AAC encoder: native");
  });

  test("a refusal fails with the fallback text and is forgotten, so the next call asks again", async () => {
    const { ensureAacEncoder } = await freshModule();
    answers.push(false, true);
    await expect(ensureAacEncoder()).rejects.toThrow("AAC fallback is only available in web builds");
    await expect(ensureAacEncoder()).resolves.toBe("native");
    expect(calls.filter((c) => c.startsWith("ask"))).toHaveLength(2);
  });
});
