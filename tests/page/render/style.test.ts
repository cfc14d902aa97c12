import { describe, expect, test, vi } from "vitest";
import { restoreProjectStyle, startNewProject } from "../../../page/editor/project/projectFile";
import { useProjectStore } from "../../../page/frame/store/projectStore";
import {
  matchPalette,
  paletteSetOf,
  paletteSets,
  paletteToStyle,
  relativeLuminance,
} from "../../../page/render/palettes";
import {
  defaultStyleConfig,
  featherPx,
  migrateStyleConfig,
  type StyleConfig,
  sampleBackgrounds,
} from "../../../page/render/styleConfig";

const store = () => useProjectStore.getState();

describe("style updates and migration", () => {
  test("legacy layout names are stored under their current names", () => {
    store().resetStyleConfig();
    store().updateStyleConfig({ layoutMode: "subtitles" as never });
    expect(store().styleConfig.layoutMode).toBe("one-row");
    store().updateStyleConfig({ layoutMode: "classic-2line" as never });
    expect(store().styleConfig.layoutMode).toBe("two-rows");
    store().updateStyleConfig({ layoutMode: "traditional" as never });
    expect(store().styleConfig.layoutMode).toBe("one-row");
  });

  test("a whole record from before separate idle outlines gets them from its old outline", () => {
    store().resetStyleConfig();
    const old = {
      fontFamily: "Montserrat",
      fontSize: 50,
      fillColor: "#ffffff",
      activeColor: "#ff0000",
      strokeColor: "#123456",
      strokeWidth: 2,
      shadowColor: "rgba(1, 2, 3, 0.5)",
      shadowBlur: 7,
    };
    store().updateStyleConfig(old);
    expect(store().styleConfig).toMatchObject({
      strokeWidth: 4,
      idleStrokeWidth: 2,
      idleStrokeColor: "#123456",
      idleShadowColor: "rgba(1, 2, 3, 0.5)",
      idleShadowBlur: 0,
      idleShadowDirection: 90,
      idleShadowOffset: 0,
      shadowDirection: 90,
      shadowOffset: 2,
      shadowBlur: 7,
      sweepFeather: 3,
    });
    expect(old.strokeWidth).toBe(2);
  });

  test("a whole record missing outline fields takes the old defaults", () => {
    const out = migrateStyleConfig({
      fontFamily: "x",
      fontSize: 1,
      fillColor: "#000000",
      activeColor: "#000000",
    });
    expect(out).toMatchObject({
      idleStrokeColor: "#090909",
      idleStrokeWidth: 3,
      strokeWidth: 6,
      idleShadowColor: "rgba(0, 0, 0, 1)",
    });
  });

  test("a partial patch is not migrated and fields absent from a loaded record keep their values", () => {
    store().resetStyleConfig();
    store().updateStyleConfig({ idleStrokeWidth: 9, sweepFeather: 11 });
    store().updateStyleConfig({ strokeWidth: 5 });
    expect(store().styleConfig).toMatchObject({ strokeWidth: 5, idleStrokeWidth: 9, shadowDirection: 60 });
    // A whole record with an idle field keeps its outlines; without a feather it gets the default one.
    store().updateStyleConfig({
      fontFamily: "system-ui",
      fontSize: 40,
      fillColor: "#ffffff",
      activeColor: "#00ff00",
      idleStrokeWidth: 1,
    });
    expect(store().styleConfig).toMatchObject({
      fontSize: 40,
      idleStrokeWidth: 1,
      sweepFeather: 3,
      strokeWidth: 5,
    });
  });

  test.each([
    [{ showTranslation: true }, "both"],
    [{ showTranslation: false }, "primary"],
    [{ showTranslation: false, bilingualDisplay: "translation" }, "translation"],
  ] as const)("%o gives bilingualDisplay %s", (patch, expected) => {
    expect(migrateStyleConfig({ ...patch }).bilingualDisplay).toBe(expected);
  });

  test("reset gives a fresh copy of the defaults each time", () => {
    store().updateStyleConfig({ fontSize: 77 });
    store().resetStyleConfig();
    const first = store().styleConfig;
    store().resetStyleConfig();
    const second = store().styleConfig;
    expect(first).not.toBe(second);
    expect(first).toEqual(second);
    expect(second.fontSize).toBe(42);
    expect(Object.keys(second)).toHaveLength(55);
  });

  test("feather width and sample backgrounds", () => {
    expect([featherPx(-2), featherPx(0), featherPx(3), featherPx(12)]).toEqual([0, 0, 6, 24]);
    expect(sampleBackgrounds).toHaveLength(12);
    expect(sampleBackgrounds[11]).toEqual({
      id: "sample-12",
      url: "/sample_background/mirolune_background_12.png",
    });
  });
});

describe("a background image's object address is released once the style no longer shows it", () => {
  const sample = () => sampleBackgrounds[0];
  test.each([
    [
      "another file is chosen",
      () => store().updateStyleConfig({ bgImage: "blob:next", bgImageName: "b.png" }),
    ],
    [
      "a sample is chosen",
      () => store().updateStyleConfig({ bgImage: sample().url, bgImageName: `sample:${sample().id}` }),
    ],
    [
      "a project is loaded",
      () => restoreProjectStyle({ bgType: "image" }, `sample:${sampleBackgrounds[0].id}`, []),
    ],
    ["a new project starts", () => startNewProject()],
  ])("%s", async (_name, change) => {
    store().resetStyleConfig();
    store().updateStyleConfig({ bgType: "image", bgImage: "blob:chosen", bgImageName: "a.png" });
    const revoke = vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    try {
      // Switching to another kind keeps the image for a switch back.
      store().updateStyleConfig({ bgType: "color" });
      store().updateStyleConfig({ bgType: "image" });
      expect(revoke).not.toHaveBeenCalled();
      await change();
      expect(revoke.mock.calls).toEqual([["blob:chosen"]]);
      // A sample's address is the page's own file: it is never released.
      store().updateStyleConfig({ bgImage: sample().url });
      store().resetStyleConfig();
      expect(revoke.mock.calls.map(([url]) => url).filter((url) => url !== "blob:next")).toEqual([
        "blob:chosen",
      ]);
    } finally {
      revoke.mockRestore();
    }
  });
});

describe("palettes", () => {
  test("luminance decides the derived active outline, with an inclusive threshold", () => {
    expect(relativeLuminance("#38bdf8")).toBeCloseTo(0.4401, 4);
    expect(relativeLuminance("#34d59a")).toBeCloseTo(0.5065, 4);
    expect(relativeLuminance("#ffffff")).toBe(1);
    const classic = paletteSets.find((s) => s.id === "classic")!.palettes;
    const ocean = classic.find((p) => p.nameKey === "styleConfigurator.presetOcean")!;
    const mint = classic.find((p) => p.nameKey === "styleConfigurator.presetMint")!;
    expect(paletteToStyle(ocean).strokeColor).toBe("#ffffff");
    expect(paletteToStyle(mint).strokeColor).toBe("#000000");
    // #b4b4b4 has luminance 0.4564, just above the threshold; #b2b2b2 has 0.4452, just below.
    const grey = (active: string) => ({
      nameKey: "x",
      colors: { fillColor: "#000000", activeColor: active, strokeColor: "#000000", strokeWidth: 1 },
    });
    expect(paletteToStyle(grey("#b4b4b4")).strokeColor).toBe("#000000");
    expect(paletteToStyle(grey("#b2b2b2")).strokeColor).toBe("#ffffff");
  });

  test("a colours-only palette applies eight fields, a recommended one nineteen", () => {
    const ocean = paletteSets[1].palettes[5];
    expect(paletteToStyle(ocean)).toEqual({
      fillColor: "#eaf6ff",
      activeColor: "#38bdf8",
      strokeColor: "#ffffff",
      strokeWidth: 3,
      idleStrokeColor: "#06283d",
      idleStrokeWidth: 3,
      shadowColor: "rgba(0, 0, 0, 1)",
      idleShadowColor: "rgba(0, 0, 0, 1)",
    });
    const yellow = paletteToStyle(paletteSets[0].palettes[3]);
    expect(Object.keys(yellow)).toHaveLength(19);
    expect(yellow).toMatchObject({
      activeColor: "#ffd400",
      strokeColor: "#000000",
      strokeWidth: 4,
      idleStrokeWidth: 3,
      shadowColor: "rgba(0, 0, 0, 0.9)",
      idleShadowBlur: 1,
      idleShadowDirection: 75,
      sweepFeather: 4,
      bold: false,
    });
    // A recommended palette keeps its own active outline rather than the luminance choice.
    expect(paletteToStyle(paletteSets[0].palettes[0]).strokeColor).toBe("#ffffff");
  });

  test("the six sets hold 32 palettes in order", () => {
    expect(paletteSets.map((s) => [s.id, s.labelKey, s.palettes.length])).toEqual([
      ["recommend", "styleConfigurator.paletteSets.recommend", 6],
      ["classic", "styleConfigurator.paletteSets.classic", 6],
      ["neon", "styleConfigurator.paletteSets.neon", 5],
      ["pastel", "styleConfigurator.paletteSets.pastel", 5],
      ["bold", "styleConfigurator.paletteSets.bold", 5],
      ["mono", "styleConfigurator.paletteSets.mono", 5],
    ]);
  });

  test("every palette, once applied, is matched again in its own set", () => {
    for (const set of paletteSets) {
      for (const palette of set.palettes) {
        const applied: StyleConfig = { ...defaultStyleConfig, ...paletteToStyle(palette) };
        const found = matchPalette(applied, set.palettes);
        expect(found, palette.nameKey).not.toBeNull();
        expect(paletteToStyle(found!)).toEqual(paletteToStyle(palette));
        expect(set.palettes.indexOf(found!)).toBeLessThanOrEqual(set.palettes.indexOf(palette));
        expect(paletteSetOf(applied), palette.nameKey).toBe(set.id);
      }
    }
  });

  test("changing one shadow field after a recommended palette removes the match", () => {
    const mint = paletteSets[0].palettes[2];
    const applied: StyleConfig = { ...defaultStyleConfig, ...paletteToStyle(mint) };
    expect(matchPalette(applied, paletteSets[0].palettes)).toBe(mint);
    const turned = { ...applied, shadowDirection: 91 };
    expect(matchPalette(turned, paletteSets[0].palettes)).toBeNull();
    expect(paletteSetOf({ ...defaultStyleConfig, fillColor: "#123123" })).toBe("recommend");
  });
});
