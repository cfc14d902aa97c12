import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

type Telemetry = typeof import("../../../../page/frame/account/telemetry");

const EVENTS_KEY = "mirolune.export-events";

// Each test loads the module afresh, so it reads the queue and the anonymous id from storage as a new page does.
async function loadTelemetry(): Promise<Telemetry> {
  vi.resetModules();
  return import("../../../../page/frame/account/telemetry");
}

function storedEvents(): Array<Record<string, unknown>> {
  return JSON.parse(localStorage.getItem(EVENTS_KEY) ?? "[]");
}

function event(n: number) {
  return {
    kind: "subtitle" as const,
    attemptId: `attempt-${n}`,
    anonymousId: "anon",
    expectedUserId: null,
    deviceId: null,
    platform: "web" as const,
    pipeline: null,
    format: "srt",
    resolution: null,
    mediaDurationSeconds: null,
    status: "succeeded" as const,
  };
}

// A fetch whose answers the test hands out one by one; each request waits for its answer.
function scriptedFetch() {
  const requests: Array<{
    body: Record<string, unknown>;
    answer: (status: number) => void;
    init: RequestInit;
  }> = [];
  const fetchMock = vi.fn(
    (_url: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        requests.push({
          body: JSON.parse(String(init.body)),
          init,
          answer: (status) => resolve(new Response(null, { status })),
        });
      }),
  );
  vi.stubGlobal("fetch", fetchMock);
  return { requests, fetchMock };
}

async function settle() {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("scrubErrorText", () => {
  test.each([
    [
      "a Windows path with blanks at the end",
      new Error("failed to open C:\\Users\\Jo Smith\\My Videos\\song.mp4"),
      "failed to open [path]",
    ],
    [
      "a path from a leading double backslash",
      "cannot write \\\\server\\share\\out file.mov",
      "cannot write [path]",
    ],
    [
      "a quoted path ends at its quote",
      "cannot read 'D:\\My Music\\a.wav' (denied)",
      "cannot read '[path]' (denied)",
    ],
    [
      "a web address in the middle keeps the words after it",
      "fetch https://cdn.example.com/a?b=c failed badly",
      "fetch [url] failed badly",
    ],
    ["addresses in any case", "HTTP://Example.com/x went away", "[url] went away"],
    ["a home folder path", "ffmpeg: /home/jo/My Song.mp4: no such file", "ffmpeg: [path]"],
    [
      "a temporary folder path on its own line",
      "open /tmp/mirolune_yt/a b\nthen gave up",
      "open [path] then gave up",
    ],
    [
      "control characters become blanks and runs collapse",
      "line one\r\n\tline\u0007two  \u007f end ",
      "line one line two end",
    ],
    ["only blanks give nothing", " \n\t ", undefined],
    ["a value that is neither an error nor a text gives nothing", { message: "not an error" }, undefined],
  ])("%s", (_name, input, expected) => {
    return loadTelemetry().then(({ scrubErrorText }) => expect(scrubErrorText(input)).toBe(expected));
  });

  test("an error of 2,000 characters is cut to 500", async () => {
    const { scrubErrorText } = await loadTelemetry();
    const scrubbed = scrubErrorText(new Error("x".repeat(2000)));
    expect(scrubbed).toHaveLength(500);
  });
});

describe("the queue", () => {
  test("with 100 events pending, one more drops the oldest and keeps 100", async () => {
    localStorage.setItem(EVENTS_KEY, JSON.stringify(Array.from({ length: 100 }, (_, i) => event(i))));
    scriptedFetch();
    const { enqueueTelemetry } = await loadTelemetry();
    enqueueTelemetry(event(100));
    const ids = storedEvents().map((e) => e.attemptId);
    expect(ids).toHaveLength(100);
    expect(ids[0]).toBe("attempt-1");
    expect(ids[99]).toBe("attempt-100");
  });

  test("a stored queue loses elements without a text attemptId and unreadable queues start empty", async () => {
    localStorage.setItem(
      EVENTS_KEY,
      JSON.stringify([event(1), { ...event(2), attemptId: 7 }, null, "x", event(3)]),
    );
    const { requests } = scriptedFetch();
    const { flushTelemetry } = await loadTelemetry();
    void flushTelemetry();
    await settle();
    expect(requests.map((r) => r.body.attemptId)).toEqual(["attempt-1"]);
    requests[0].answer(200);
    await settle();
    requests[1].answer(200);
    await settle();
    expect(storedEvents()).toEqual([]);

    localStorage.setItem(EVENTS_KEY, "{not json");
    const again = await loadTelemetry();
    await again.flushTelemetry();
    expect(requests).toHaveLength(2);
  });

  test.each([
    [200, "consumed", []],
    [400, "consumed (a malformed event never blocks the queue)", []],
    [429, "kept, and the flush stops", ["attempt-1", "attempt-2"]],
    [503, "kept, and the flush stops", ["attempt-1", "attempt-2"]],
  ])("an answer of %i: the event is %s", async (status, _what, left) => {
    localStorage.setItem(EVENTS_KEY, JSON.stringify([event(1), event(2)]));
    const { requests } = scriptedFetch();
    const { flushTelemetry } = await loadTelemetry();
    const flushed = flushTelemetry();
    await settle();
    requests[0].answer(status);
    await settle();
    if (left.length === 0) {
      expect(requests).toHaveLength(2);
      requests[1].answer(200);
    }
    await flushed;
    expect(requests).toHaveLength(left.length === 0 ? 2 : 1);
    expect(storedEvents().map((e) => e.attemptId)).toEqual(left);
  });

  test("a request that hangs is abandoned after 5000 ms and its event stays queued", async () => {
    vi.useFakeTimers();
    localStorage.setItem(EVENTS_KEY, JSON.stringify([event(1)]));
    const { requests } = scriptedFetch();
    const { flushTelemetry } = await loadTelemetry();
    let done = false;
    const flushed = flushTelemetry().then(() => {
      done = true;
    });
    await settle();
    await vi.advanceTimersByTimeAsync(4999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await flushed;
    expect(requests[0].init.signal?.aborted).toBe(true);
    expect(storedEvents().map((e) => e.attemptId)).toEqual(["attempt-1"]);
  });

  test("one flush at a time: a second flush returns at once and the running one sends what was queued meanwhile", async () => {
    const { requests } = scriptedFetch();
    const { enqueueTelemetry, flushTelemetry } = await loadTelemetry();
    enqueueTelemetry(event(1));
    await settle();
    enqueueTelemetry(event(2));
    await flushTelemetry();
    expect(requests).toHaveLength(1);
    requests[0].answer(204);
    await settle();
    expect(requests.map((r) => r.body.attemptId)).toEqual(["attempt-1", "attempt-2"]);
    expect(requests[0].init).toMatchObject({ method: "POST", credentials: "include", keepalive: true });
    expect(requests[0].init.headers).toEqual({ "Content-Type": "application/json" });
  });

  test("storage that refuses writes keeps the queue in memory and sending goes on", async () => {
    const { requests } = scriptedFetch();
    const { enqueueTelemetry } = await loadTelemetry();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => enqueueTelemetry(event(1))).not.toThrow();
    await settle();
    expect(requests.map((r) => r.body.attemptId)).toEqual(["attempt-1"]);
  });
});

describe("reporters", () => {
  function desktop(on: boolean) {
    if (on)
      vi.stubGlobal("__MIROLUNE_IPC__", {
        invoke: vi.fn(),
        transformCallback: vi.fn(),
        unregisterCallback: vi.fn(),
      });
  }

  test("a web video export cancelled in its dialog queues started and cancelled with one attemptId", async () => {
    const { requests } = scriptedFetch();
    const { reportVideoExport } = await loadTelemetry();
    const report = reportVideoExport({
      alpha: false,
      resolution: "full-hd",
      mediaDurationSeconds: 183.5,
      userId: "u1",
    });
    report("cancelled");
    const [started, cancelled] = storedEvents();
    expect(started).toMatchObject({
      kind: "video",
      status: "started",
      platform: "web",
      pipeline: "web",
      format: "mp4",
      resolution: "full-hd",
      mediaDurationSeconds: 183.5,
      expectedUserId: "u1",
      deviceId: null,
    });
    expect(started).not.toHaveProperty("elapsedMs");
    expect(cancelled).toMatchObject({ status: "cancelled", attemptId: started.attemptId, pipeline: "web" });
    expect(typeof cancelled.elapsedMs).toBe("number");
    expect(cancelled).not.toHaveProperty("errorCode");
    expect(String(started.attemptId)).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(started.anonymousId).toBe(localStorage.getItem("mirolune.export-anonymous-id"));
    expect(requests).toHaveLength(1);
  });

  test("a failed desktop export carries the code, the pipeline that ran and the scrubbed error", async () => {
    desktop(true);
    localStorage.setItem("mirolune.device", JSON.stringify({ deviceId: "dev-1", deviceSecret: "s3cret" }));
    scriptedFetch();
    const { reportVideoExport } = await loadTelemetry();
    const report = reportVideoExport({
      alpha: true,
      resolution: "4k",
      mediaDurationSeconds: 10,
      userId: "ignored",
    });
    report("failed", "export_pipeline", "native_legacy", new Error("ffmpeg died writing C:\\Out Dir\\a.mov"));
    const [started, failed] = storedEvents();
    expect(started).toMatchObject({
      platform: "desktop",
      pipeline: "native_sprite",
      format: "mov",
      expectedUserId: null,
      deviceId: "dev-1",
    });
    expect(failed).toMatchObject({
      status: "failed",
      pipeline: "native_legacy",
      errorCode: "export_pipeline",
      errorDetail: "ffmpeg died writing [path]",
    });
    // The secret is stored only in the credential, never in the queue.
    expect(JSON.stringify(storedEvents())).not.toContain("s3cret");
  });

  test("the credential travels only with events of the device that holds it", async () => {
    desktop(true);
    localStorage.setItem(
      EVENTS_KEY,
      JSON.stringify([
        { ...event(1), deviceId: "old-device" },
        { ...event(2), deviceId: "dev-2" },
      ]),
    );
    localStorage.setItem("mirolune.device", JSON.stringify({ deviceId: "dev-2", deviceSecret: "s3cret" }));
    const { requests } = scriptedFetch();
    const { flushTelemetry } = await loadTelemetry();
    void flushTelemetry();
    await settle();
    requests[0].answer(200);
    await settle();
    expect(requests[0].body).not.toHaveProperty("deviceSecret");
    expect(requests[1].body).toMatchObject({ deviceId: "dev-2", deviceSecret: "s3cret" });
  });

  test("subtitle saves: one event each, failure fields only when failed", async () => {
    scriptedFetch();
    const { reportSubtitleSave } = await loadTelemetry();
    reportSubtitleSave("lrc", null, "succeeded");
    reportSubtitleSave("ass", "u9", "failed", "disk full at /Users/jo/x.ass");
    reportSubtitleSave("srt", null, "failed", "");
    const [ok, failed, bare] = storedEvents();
    expect(ok).toMatchObject({
      kind: "subtitle",
      format: "lrc",
      status: "succeeded",
      pipeline: null,
      elapsedMs: null,
    });
    expect(ok).not.toHaveProperty("errorCode");
    expect(failed).toMatchObject({
      errorCode: "subtitle_save",
      errorDetail: "disk full at [path]",
      expectedUserId: "u9",
    });
    expect(bare).toMatchObject({ errorCode: "subtitle_save" });
    expect(bare).not.toHaveProperty("errorDetail");
    expect(ok.attemptId).not.toBe(failed.attemptId);
  });

  test("reporting never throws, even when randomness fails", async () => {
    scriptedFetch();
    const { reportVideoExport, reportSubtitleSave } = await loadTelemetry();
    vi.spyOn(crypto, "randomUUID").mockImplementation(() => {
      throw new Error("no entropy");
    });
    vi.spyOn(crypto, "getRandomValues").mockImplementation(() => {
      throw new Error("no entropy");
    });
    const report = reportVideoExport({
      alpha: false,
      resolution: "auto",
      mediaDurationSeconds: 1,
      userId: null,
    });
    expect(() => report("succeeded")).not.toThrow();
    expect(() => reportSubtitleSave("srt", null, "succeeded")).not.toThrow();
  });
});
