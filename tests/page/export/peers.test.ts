// Real peers read what the writers write: libass (through ffmpeg's "ass" filter) and ffmpeg's SRT reader.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, test } from "vitest";
import { buildAssSubtitles, buildSrtSubtitles } from "../../../page/export/subtitles/subtitleWriters";
import { line, subtitleStyle, syl } from "./lyricFixtures";

const FFMPEG = "/usr/bin/ffmpeg";
const dir = mkdtempSync(join(tmpdir(), "mirolune-peers-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const style = { ...subtitleStyle, fontFamily: "MiroLuneCustom-Big, Bold", italic: true, uppercase: false };

// Bytes of one gray frame of a black 320x180 video at `time` with the subtitles burnt in, and ffmpeg's
// warnings and errors.
function renderFrame(assText: string, time: number): { lit: number; warnings: string } {
  const path = join(dir, `frame-${time}.ass`);
  writeFileSync(path, assText);
  const run = spawnSync(
    FFMPEG,
    [
      ...[
        "-hide_banner",
        "-nostdin",
        "-v",
        "warning",
        "-f",
        "lavfi",
        "-i",
        "color=c=black:s=320x180:d=4:r=10",
      ],
      ...[
        "-vf",
        `ass=${path},select=gte(t\\,${time})`,
        "-frames:v",
        "1",
        "-f",
        "rawvideo",
        "-pix_fmt",
        "gray",
        "-",
      ],
    ],
    { maxBuffer: 1 << 20 },
  );
  expect(run.status, run.stderr.toString()).toBe(0);
  return { lit: run.stdout.filter((v) => v > 40).length, warnings: run.stderr.toString() };
}

test("libass renders our ASS karaoke without a warning", () => {
  const ass = buildAssSubtitles(
    [line([syl("Twin", 0.5, 1), syl("kle", 1, 1.5), syl("star", 1.8, 2.4)]), line([syl("how", 2.5, 3.5)])],
    style,
  );
  const during = renderFrame(ass, 1.2);
  expect(during.warnings).toBe("");
  expect(during.lit).toBeGreaterThan(200);
  expect(renderFrame(ass, 0.2).lit).toBe(0);
});

test("braces and backslashes in a lyric are drawn as text, not taken as override code", () => {
  // Read as override code, "{\fs200}" would draw nothing at all; as text it draws its eight characters.
  const ass = buildAssSubtitles([line([syl("{\\fs200}", 0, 2)])], { ...style, fontFamily: "system-ui" });
  const frame = renderFrame(ass, 1);
  expect(frame.warnings).toBe("");
  expect(frame.lit).toBeGreaterThan(100);
  expect(renderFrame(ass.replace("\\{", "{").replace("\\}", "}"), 1).lit).toBe(0);
});

test("ffmpeg converts our SRT to WebVTT with every cue and its rows kept", () => {
  const lines = [
    line([syl("first", 1, 2)]),
    line([syl("untimed", null, null)]),
    line([syl("two", 2.5, 3)], undefined, { text: "two\n\nrows" }),
    line([syl("ÜBER", 3599.9996, 3601.2)], undefined, { text: "Über --> arrows & more" }),
  ];
  const srt = join(dir, "in.srt");
  const vtt = join(dir, "out.vtt");
  writeFileSync(srt, buildSrtSubtitles(lines, style));
  execFileSync(FFMPEG, ["-hide_banner", "-nostdin", "-v", "error", "-y", "-i", srt, vtt]);
  const cues = readFileSync(vtt, "utf8")
    .replace(/^WEBVTT\n\n/, "")
    .trim()
    .split(/\n\n/);
  expect(cues).toEqual([
    "00:01.000 --> 00:02.000\nfirst",
    "00:02.500 --> 00:03.000\ntwo\nrows",
    "01:00:00.000 --> 01:00:01.200\nÜber --> arrows & more",
  ]);
});
