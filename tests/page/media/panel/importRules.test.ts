import { describe, expect, it } from "vitest";
import {
  CREEP_TARGET,
  creepProgress,
  DAILY_UPDATE_INTERVAL_MS,
  dailyUpdateDue,
  type ImportAttemptSteps,
  lastUpdateCheck,
  pickMediaFiles,
  raiseProgress,
  runImportAttempts,
} from "../../../../page/media/panel/importRules";
import { type SelfUpdateResult, YoutubeCancelledError } from "../../../../page/media/youtube/youtubeClient";

const file = (name: string, type: string) => new File(["x"], name, { type });

describe("choosing dropped files", () => {
  const video1 = file("a.mp4", "video/mp4");
  const video2 = file("b.webm", "video/webm");
  const audio = file("c.mp3", "audio/mpeg");
  const text = file("d.txt", "text/plain");
  it.each([
    [
      "two videos and an audio file: the first video, then the audio",
      [video1, audio, video2],
      [video1, audio],
    ],
    ["audio dropped before a video still comes after it", [audio, video2], [video2, audio]],
    ["files of other types are ignored", [text], []],
    ["one audio file", [text, audio], [audio]],
  ])("%s", (_case, files, expected) => {
    expect(pickMediaFiles(files)).toEqual(expected);
  });
});

describe("progress", () => {
  it("events 10, 60, 40, 100 show 10, 60, 60, 95", () => {
    const shown: number[] = [];
    let progress = 0;
    for (const event of [10, 60, 40, 100]) {
      progress = raiseProgress(progress, event);
      shown.push(progress);
    }
    expect(shown).toEqual([10, 60, 60, 95]);
    expect(raiseProgress(60, Number.NaN)).toBe(60);
  });

  it("the creep alone approaches 98 and never reaches it", () => {
    let progress = 0;
    for (let tick = 0; tick < 5000; tick += 1) progress = creepProgress(progress);
    expect(progress).toBeGreaterThan(97.9);
    expect(progress).toBeLessThan(CREEP_TARGET);
    expect(creepProgress(0)).toBeCloseTo(1.47, 5);
  });
});

describe("daily self-update", () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  it.each([
    ["never tried", null, 0],
    ["a stored time", "1700000000000", 1_700_000_000_000],
    ["unreadable text", "soon", 0],
  ])("%s", (_case, stored, expected) => {
    expect(lastUpdateCheck(storage(stored))).toBe(expected);
  });

  it("is due once a day has passed", () => {
    const now = 1_700_000_000_000;
    expect(dailyUpdateDue(now - DAILY_UPDATE_INTERVAL_MS + 1, now)).toBe(false);
    expect(dailyUpdateDue(now - DAILY_UPDATE_INTERVAL_MS, now)).toBe(true);
    expect(
      lastUpdateCheck({
        getItem: () => {
          throw new Error("blocked");
        },
      }),
    ).toBe(0);
  });
});

describe("attempts", () => {
  // Imports answer from `results` in turn (a File or an error to throw); progress changes are recorded.
  // The user cancels during the named step, if any.
  function steps(results: (File | Error)[], update: SelfUpdateResult | null, cancelDuring?: string) {
    const log: string[] = [];
    let progress = 0;
    let cancelled = false;
    const s: ImportAttemptSteps = {
      importOnce: async (onProgress) => {
        log.push("import");
        onProgress(30);
        if (cancelDuring === "import") cancelled = true;
        const next = results.shift() as File | Error;
        if (next instanceof Error) throw next;
        return next;
      },
      selfUpdate: async () => {
        log.push("update");
        if (cancelDuring === "update") cancelled = true;
        return update;
      },
      setProgress: (change) => {
        progress = change(progress);
        log.push(`progress ${progress}`);
      },
      setRecovering: (flag) => log.push(`recovering ${flag}`),
      isCancelled: () => cancelled,
    };
    return { s, log };
  }
  const song = file("song.mp4", "video/mp4");
  const failure = new Error("yt-dlp exited with status 1");

  it.each([
    ["success", [song], null, { kind: "done", file: song }, ["import", "progress 30", "progress 100"]],
    [
      "a failure, an update that installed a new version, then success from 0",
      [failure, song],
      { updated: true, version: "2025.01.01" },
      { kind: "done", file: song },
      [
        "import",
        "progress 30",
        "recovering true",
        "update",
        "recovering false",
        "progress 0",
        "import",
        "progress 30",
        "progress 100",
      ],
    ],
    [
      "two failures: one update only",
      [failure, new Error("again")],
      { updated: true, version: "2025.01.01" },
      { kind: "failed", error: new Error("again") },
      [
        "import",
        "progress 30",
        "recovering true",
        "update",
        "recovering false",
        "progress 0",
        "import",
        "progress 30",
      ],
    ],
    [
      "a failure whose update found nothing new is not repeated",
      [failure],
      { updated: false, version: "2024.01.01" },
      { kind: "failed", error: failure },
      ["import", "progress 30", "recovering true", "update", "recovering false"],
    ],
    [
      "a failed update is silent and not repeated",
      [failure],
      null,
      { kind: "failed", error: failure },
      ["import", "progress 30", "recovering true", "update", "recovering false"],
    ],
    [
      "a cancel: no update",
      [new YoutubeCancelledError()],
      null,
      { kind: "cancelled" },
      ["import", "progress 30"],
    ],
    // the host's cancel is lost once its download has ended or a repeat has started: the page's flag holds
    [
      "a cancel while the finished download is read in: nothing passed on",
      [song],
      null,
      { kind: "cancelled" },
      ["import", "progress 30"],
      "import",
    ],
    [
      "a cancel that meets a failure: no update",
      [failure],
      { updated: true, version: "2025.01.01" },
      { kind: "cancelled" },
      ["import", "progress 30"],
      "import",
    ],
    [
      "a cancel during the update after a failure: no repeat",
      [failure, song],
      { updated: true, version: "2025.01.01" },
      { kind: "cancelled" },
      ["import", "progress 30", "recovering true", "update", "recovering false"],
      "update",
    ],
  ])("%s", async (_case, results, update, outcome, log, cancelDuring?: string) => {
    const run = steps(results as (File | Error)[], update as SelfUpdateResult | null, cancelDuring);
    expect(await runImportAttempts(run.s)).toEqual(outcome);
    expect(run.log).toEqual(log);
  });
});
