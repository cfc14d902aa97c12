// The sprite planner's rules with a measuring canvas of known glyph widths (10 units a character at 42px).
import { describe, expect, test } from "vitest";
import type { LyricsLine } from "../../../page/editor/lyrics/types";
import {
  buildSpritePlan,
  lyricSpriteGeometry,
  type SpritePlanInput,
} from "../../../page/export/sprites/buildSpritePlan";
import type { PlannedSprite } from "../../../page/export/sprites/types";
import { scheduleVisibleLines } from "../../../page/render/scheduler";
import type { StyleConfig } from "../../../page/render/styleConfig";
import { line, style, syl } from "../render/fixtures";
import { canvasLog, installFakeCanvas } from "./canvasFake";

installFakeCanvas();

const oneRow = (patch: Partial<StyleConfig> = {}) =>
  style({ layoutMode: "one-row", alignment: "center", countdownStyle: "none", ...patch });

function plan(lines: LyricsLine[], s: StyleConfig, duration: number, extra: Partial<SpritePlanInput> = {}) {
  return buildSpritePlan({ lines, style: s, duration, fps: 60, width: 1920, height: 1080, ...extra });
}

const framesWith = (sprite: PlannedSprite, state: number) =>
  Array.from(sprite.channels.state.keys()).filter((f) => sprite.channels.state[f] === state);
const passes = (sprite: PlannedSprite) =>
  [sprite.idlePng && "idle", sprite.basePng && "base", sprite.activePng && "active"].filter(Boolean);

describe("a line at 1920 × 1080 (design height 720, 1.5 pixels a unit)", () => {
  // "abc" is 30 units wide at 42px, centred: text from 625. Outline half 1.5, shadow room 2 across and
  // 3.46 down, 4 of fixed padding: pad 8, vertical pad 4; box 617..663, 176 high.
  test("box, place, channels and passes", async () => {
    const p = await plan([line(1, 3, { text: "abc", verse: true })], oneRow(), 4);
    expect(p).toMatchObject({ width: 1920, height: 1080, fps: 60, totalFrames: 240 });
    expect(p.sprites).toHaveLength(1);
    const [s] = p.sprites;
    expect(s).toMatchObject({
      x: 926,
      bmpWidth: 69,
      bmpHeight: 264,
      padPx: 12,
      sweepFeatherPx: 9,
      italicSkew: 0,
    });
    // Active from frame 0 (the verse's lead-in) to the end of its fade: base and active only.
    expect(passes(s)).toEqual(["base", "active"]);
    expect(s.channels.state[0]).toBe(2);
    // One-row centre 0.8056 × 720: top = (580.032 − 84 − 4) × 1.5.
    expect(s.channels.y[120]).toBeCloseTo(738.048, 3);
    expect(s.channels.fillX[0]).toBe(0);
    expect(s.channels.fillX[120]).toBeCloseTo(22.5, 5); // half of 30 units sung at t = 2
    // Fully swept: (30 + 8) × 1.5, so the cut 12 + 57 lands on the bitmap's right edge.
    expect(s.channels.fillX[180]).toBe(57);
    expect(s.padPx + Math.round(s.channels.fillX[180])).toBe(s.bmpWidth);
    // The exit fade (0.4 s) a quarter through at t = 3.1 (0.75 × 255), gone after 3.4.
    expect(s.channels.alpha[186]).toBe(191);
    expect(s.channels.state[239]).toBe(0);
    expect(s.channels.alpha[0]).toBe(255);
  });

  test("italic text gets the slant of −tan 12° and room for it", async () => {
    const p = await plan([line(1, 3, { text: "abc", verse: true })], oneRow({ italic: true }), 4);
    expect(p.sprites[0].italicSkew).toBeCloseTo(-Math.tan((12 * Math.PI) / 180), 7);
    // italic room 84 × tan 12° = 17.85 widens the pad to ceil(25.35) = 26
    expect(p.sprites[0].padPx).toBe(39);
  });
});

describe("which lines get sprites and bitmaps", () => {
  test("a line 0 wide has no sprite and no companion sprite", async () => {
    const lines = [
      line(1, 2, { syllables: [syl("", 1, 2)], text: "", translation: "xyz", verse: true }),
      line(2, 3, { text: "ab", translation: "cd" }),
    ];
    const p = await plan(lines, oneRow({ bilingualDisplay: "both" }), 4);
    // The second line and its translation only.
    expect(p.sprites).toHaveLength(2);
    expect(p.sprites[1].bmpHeight).toBeLessThan(p.sprites[0].bmpHeight);
  });

  test("a line the scheduler never lists has no sprite; a line listed but never active has the idle pass only", async () => {
    const lines = [
      line(null, 1, { text: "ab", syllables: [syl("ab", null, 1)], verse: true }),
      line(6, 7, { text: "cd" }),
    ];
    const s = oneRow();
    // Held after its end inside the verse: listed as active, but without a start it stays idle.
    expect(scheduleVisibleLines(lines, s, 1.5)).toMatchObject([{ lineIdx: 0, isActive: true }]);
    const short = await plan(lines, s, 2);
    expect(short.sprites).toHaveLength(1);
    expect(passes(short.sprites[0])).toEqual(["idle"]);
    expect(framesWith(short.sprites[0], 2)).toEqual([]);
    expect(framesWith(short.sprites[0], 1)[0]).toBe(61);
    // Up to 4 s the next line shows dimmed ahead of its turn: idle only.
    const longer = await plan(lines, s, 4);
    expect(longer.sprites.map(passes)).toEqual([["idle"], ["idle"]]);
    expect(framesWith(longer.sprites[1], 1)[0]).toBe(121);
  });

  test("each pass is drawn and encoded once per sprite, however long the video", async () => {
    const lines = [line(1, 3, { text: "abc", verse: true }), line(3.5, 5, { text: "de" })];
    canvasLog.encoded.length = 0;
    const short = await plan(lines, oneRow(), 6);
    const shortPngs = canvasLog.encoded.length;
    canvasLog.encoded.length = 0;
    await plan(lines, oneRow(), 600);
    expect(canvasLog.encoded.length).toBe(shortPngs);
    expect(short.sprites.flatMap(passes).length).toBe(shortPngs);
    expect(canvasLog.encoded.every((name) => name.endsWith(":ink"))).toBe(true);
  });
});

describe("countdown and intro sprites", () => {
  const lines = () => [line(5, 6, { text: "abc", verse: true })];

  test.each([
    ["none", 3, 0],
    ["numbers", 0, 0],
    ["numbers", 3, 3],
  ] as const)("countdown %s of %d s gives %d sprites", async (countdownStyle, countdownDuration, count) => {
    const p = await plan(lines(), oneRow({ countdownStyle, countdownDuration }), 6);
    expect(p.sprites.length - 1).toBe(count);
  });

  test("three seconds of countdown: one sprite per second shown on its own frames only", async () => {
    const p = await plan(lines(), oneRow({ countdownStyle: "numbers", countdownDuration: 3 }), 6);
    const countdown = p.sprites.slice(1);
    expect(countdown.map((s) => framesWith(s, 1))).toEqual([
      Array.from({ length: 60 }, (_, i) => 120 + i),
      Array.from({ length: 60 }, (_, i) => 180 + i),
      Array.from({ length: 60 }, (_, i) => 240 + i),
    ]);
    for (const s of countdown) {
      expect(passes(s)).toEqual(["idle"]);
      expect(s).toMatchObject({ padPx: 0, sweepFeatherPx: 0, italicSkew: 0 });
      expect(Array.from(s.channels.fillX).every((v) => v === 0)).toBe(true);
      expect(s.channels.alpha[framesWith(s, 1)[0]]).toBe(255);
    }
  });

  test("the intro card fades in and out before the first line, and a duration of 0 gives nothing", async () => {
    const songMeta = { title: "Song", composer: "", note: "" };
    const s = oneRow({ introStyle: "center", introDuration: 3 });
    const p = await plan(lines(), s, 6, { songMeta });
    const intro = p.sprites[p.sprites.length - 1];
    expect(passes(intro)).toEqual(["idle"]);
    const shown = framesWith(intro, 1);
    expect(shown[0]).toBe(1);
    expect(shown[shown.length - 1]).toBe(179);
    expect(intro.channels.alpha[90]).toBe(255);
    expect(intro.channels.alpha[18]).toBe(128); // 0.3 s into a 0.6 s fade
    const empty = await plan(lines(), s, 0, { songMeta });
    expect(empty.totalFrames).toBe(0);
    expect(empty.sprites).toEqual([]);
  });
});

test("in two rows a line keeps its own row's horizontal place while shown in the other row", async () => {
  const lines = [
    line(0, 1, { text: "aa", verse: true }),
    line(1, 2, { text: "bb" }),
    line(2, 3, { text: "cc" }),
    line(3.05, 4, { text: "dd", verse: true }),
    line(4, 5, { text: "ee" }),
  ];
  const s = style({
    layoutMode: "two-rows",
    alignment: "split",
    countdownStyle: "none",
    row1OffsetX: 10,
    row2OffsetX: -10,
    row2OffsetY: 5,
  });
  const slots = scheduleVisibleLines(lines, s, 3.1);
  expect(slots.find((slot) => slot.lineIdx === 2)).toMatchObject({ row: 1 });
  const p = await plan(lines, s, 5);
  const c = p.sprites[2];
  const { OffscreenCanvas: Fake } = globalThis as unknown as {
    OffscreenCanvas: new (w: number, h: number) => OffscreenCanvas;
  };
  const ctx = new Fake(1, 1).getContext("2d") as OffscreenCanvasRenderingContext2D;
  const own = lyricSpriteGeometry(ctx, lines[2], 0, s, 128);
  expect(c.x).toBe(Math.round((own?.boxLeft ?? Number.NaN) * 1.5));
  // Vertically it follows the slot: row 2's place (0.8333 + offset 5 %) at t = 3.1.
  const f = Math.round(3.1 * 60);
  const top = (0.8333 * 720 + 0.05 * 720 - 84 - (own?.verticalPad ?? 0)) * 1.5;
  expect(c.channels.y[f]).toBeCloseTo(top, 2);
});
