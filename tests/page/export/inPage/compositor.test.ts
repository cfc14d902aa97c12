import { describe, expect, test } from "vitest";
import { avcCodecString } from "../../../../page/export/inPage/avcCodec";
import {
  type CompositorContext,
  type DecodedSprite,
  drawActiveColumns,
  drawSprites,
  type SpriteBitmap,
} from "../../../../page/export/inPage/spriteCompositor";
import { emptyChannels, type PlannedSprite } from "../../../../page/export/sprites/types";

describe("avcCodecString", () => {
  test.each([
    [1280, 720, 60, "avc1.640020"],
    [1920, 1080, 30, "avc1.640028"],
    [1920, 1080, 60, "avc1.64002a"],
    [2560, 1440, 30, "avc1.640032"],
    [2560, 1440, 60, "avc1.640033"],
    [3840, 2160, 30, "avc1.640033"],
    [3840, 2160, 60, "avc1.640034"],
    // 34560 macroblocks at 60 fps: exactly the rate limit of level 5.2.
    [4096, 2160, 60, "avc1.640034"],
  ])("%d x %d at %d fps is %s", (w, h, fps, codec) => {
    expect(avcCodecString(w, h, fps)).toBe(codec);
  });

  test.each([
    [4096, 2304, 60],
    [4112, 2304, 30],
    [3840, 2160, 120],
  ])("%d x %d at %d fps is beyond level 5.2", (w, h, fps) => {
    expect(() => avcCodecString(w, h, fps)).toThrow(`AVC export exceeds Level 5.2: ${w}x${h} at ${fps} fps`);
  });
});

interface Draw {
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  dx: number;
  dy: number;
  alpha255: number;
  image: string;
}

/** Records every draw with the global alpha in force, in 1/255 steps. */
function fakeContext(initialAlpha = 1) {
  const draws: Draw[] = [];
  const saved: number[] = [];
  const ctx = {
    globalAlpha: initialAlpha,
    saves: 0,
    save() {
      saved.push(this.globalAlpha);
      this.saves++;
    },
    restore() {
      this.globalAlpha = saved.pop() ?? 1;
    },
    drawImage(image: SpriteBitmap & { name: string }, ...a: number[]) {
      const alpha255 = Math.round(this.globalAlpha * 255 * 1000) / 1000;
      if (a.length === 2) {
        draws.push({
          sx: 0,
          sy: 0,
          sw: image.width,
          sh: image.height,
          dx: a[0],
          dy: a[1],
          alpha255,
          image: image.name,
        });
      } else {
        draws.push({
          sx: a[0],
          sy: a[1],
          sw: a[2],
          sh: a[3],
          dx: a[4],
          dy: a[5],
          alpha255,
          image: image.name,
        });
      }
    },
  };
  return { ctx: ctx as unknown as CompositorContext & { saves: number }, draws };
}

const bitmap = (name: string, width: number, height: number) =>
  ({ name, width, height }) as unknown as SpriteBitmap;

describe("drawActiveColumns", () => {
  test("a soft edge of 8 columns before the cut fades from 239 to 16 at full weight", () => {
    const { ctx, draws } = fakeContext();
    drawActiveColumns(ctx, bitmap("active", 100, 30), 50, 10, 8, 200, 40, 0, 30);
    expect(draws[0]).toMatchObject({ sx: 0, sw: 42, dx: 200, dy: 40, sh: 30, alpha255: 255 });
    const soft = draws.slice(1);
    expect(soft.map((d) => d.sx)).toEqual([42, 43, 44, 45, 46, 47, 48, 49]);
    expect(soft.map((d) => d.dx)).toEqual([242, 243, 244, 245, 246, 247, 248, 249]);
    expect(soft.map((d) => d.alpha255)).toEqual([239, 207, 175, 143, 112, 80, 48, 16]);
    expect(ctx.globalAlpha).toBe(1);
  });

  test("the column weights scale the sprite's own opacity and round to 1/255", () => {
    const { ctx, draws } = fakeContext(128 / 255);
    drawActiveColumns(ctx, bitmap("active", 100, 30), 50, 10, 8, 0, 0, 0, 30);
    expect(draws[0].alpha255).toBe(128);
    expect(draws.slice(1).map((d) => d.alpha255)).toEqual([120, 104, 88, 72, 56, 40, 24, 8]);
    expect(ctx.globalAlpha).toBe(128 / 255);
  });

  test("the fade never starts left of the text: a cut 3 columns into it fades over those 3", () => {
    const { ctx, draws } = fakeContext();
    drawActiveColumns(ctx, bitmap("active", 100, 30), 13, 10, 8, 0, 0, 0, 30);
    expect(draws[0]).toMatchObject({ sx: 0, sw: 10 });
    expect(draws.slice(1).map((d) => [d.sx, d.alpha255])).toEqual([
      [10, 213],
      [11, 128],
      [12, 43],
    ]);
  });

  test.each([
    ["a cut at the width", 100, 8, [{ sx: 0, sw: 100 }]],
    ["a cut past the width", 130, 8, [{ sx: 0, sw: 100 }]],
    ["no feather", 50, 0, [{ sx: 0, sw: 50 }]],
    ["a cut at 0", 0, 8, []],
  ])("%s copies without feathering", (_name, e, feather, expected) => {
    const { ctx, draws } = fakeContext();
    drawActiveColumns(ctx, bitmap("active", 100, 30), e, 10, feather, 0, 0, 0, 30);
    expect(draws).toMatchObject(expected);
  });
});

function sprite(frames: number, fields: Partial<PlannedSprite> = {}): PlannedSprite {
  return {
    x: 5,
    bmpWidth: 100,
    bmpHeight: 40,
    padPx: 10,
    sweepFeatherPx: 8,
    italicSkew: 0,
    idlePng: null,
    basePng: null,
    activePng: null,
    channels: emptyChannels(frames),
    ...fields,
  };
}

function decoded(s: PlannedSprite, has: { idle?: boolean; base?: boolean; active?: boolean }): DecodedSprite {
  return {
    sprite: s,
    idle: has.idle ? bitmap("idle", s.bmpWidth, s.bmpHeight) : null,
    base: has.base ? bitmap("base", s.bmpWidth, s.bmpHeight) : null,
    active: has.active ? bitmap("active", s.bmpWidth, s.bmpHeight) : null,
  };
}

function setFrame(s: PlannedSprite, f: number, state: number, alpha: number, y: number, fillX = 0) {
  s.channels.state[f] = state;
  s.channels.alpha[f] = alpha;
  s.channels.y[f] = y;
  s.channels.fillX[f] = fillX;
}

describe("drawing a frame", () => {
  test("alpha 0 skips the sprite, state 1 without an idle bitmap and state 3 draw nothing", () => {
    const a = sprite(3);
    setFrame(a, 0, 2, 0, 10, 40);
    setFrame(a, 1, 1, 255, 10);
    setFrame(a, 2, 3, 255, 10, 40);
    const { ctx, draws } = fakeContext();
    for (let f = 0; f < 3; f++) drawSprites(ctx, [decoded(a, { base: true, active: true })], f);
    expect(draws).toEqual([]);
    expect(ctx.saves).toBe(2);
  });

  test("sprites draw in plan order at the unrounded y; idle at its alpha, swept as base then cut", () => {
    const idle = sprite(1, { x: -3 });
    setFrame(idle, 0, 1, 200, 10.5);
    const swept = sprite(1);
    setFrame(swept, 0, 2, 255, 20.25, 95);
    const { ctx, draws } = fakeContext();
    drawSprites(ctx, [decoded(idle, { idle: true }), decoded(swept, { base: true, active: true })], 0);
    expect(draws).toEqual([
      { image: "idle", sx: 0, sy: 0, sw: 100, sh: 40, dx: -3, dy: 10.5, alpha255: 200 },
      { image: "base", sx: 0, sy: 0, sw: 100, sh: 40, dx: 5, dy: 20.25, alpha255: 255 },
      // The cut 10 + 95 reaches the width: the whole active bitmap, no feather.
      { image: "active", sx: 0, sy: 0, sw: 100, sh: 40, dx: 5, dy: 20.25, alpha255: 255 },
    ]);
    expect(ctx.globalAlpha).toBe(1);
  });

  test.each([
    ["0.4 draws the base only", 0.4, []],
    ["0.5 cuts one column into the text", 0.5, [{ sx: 0, sw: 10 }]],
  ])("fillX %s", (_name, fillX, activeDraws) => {
    const s = sprite(1);
    setFrame(s, 0, 2, 255, 0, fillX);
    const { ctx, draws } = fakeContext();
    drawSprites(ctx, [decoded(s, { base: true, active: true })], 0);
    expect(draws[0].image).toBe("base");
    expect(draws.filter((d) => d.image === "active" && d.sw > 1)).toMatchObject(activeDraws);
  });

  test("italic text shifts the cut row by row about the middle of the bitmap", () => {
    const s = sprite(1, { italicSkew: -0.2125566, sweepFeatherPx: 0 });
    setFrame(s, 0, 2, 255, 100, 40);
    const { ctx, draws } = fakeContext();
    drawSprites(ctx, [decoded(s, { active: true })], 0);
    const rows = new Map(draws.map((d) => [d.sy, d]));
    expect(draws).toHaveLength(40);
    expect(rows.get(0)).toMatchObject({ sw: 54, sh: 1, dy: 100 });
    expect(rows.get(20)).toMatchObject({ sw: 50, dy: 120 });
    expect(rows.get(39)).toMatchObject({ sw: 46, dy: 139 });
  });
});
