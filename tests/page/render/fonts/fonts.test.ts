import { describe, expect, test } from "vitest";
import {
  builtInFonts,
  fontFamilyCss,
  fontFormatOf,
  fontLabelOf,
  isCustomFamily,
} from "../../../../page/render/fonts/builtInFonts";
import { fontFaceRule } from "../../../../page/render/fonts/customFonts";

describe("font format by the id's extension", () => {
  test.each([
    ["Font_a1b2c3d4.ttf", "truetype", "font/ttf"],
    ["Font.TTF", "truetype", "font/ttf"],
    ["x.otf", "opentype", "font/otf"],
    ["x.woff", "woff", "font/woff"],
    ["x.WOFF2", "woff2", "font/woff2"],
    ["archive.tar.woff2", "woff2", "font/woff2"],
    ["x.eot", null, "application/octet-stream"],
    ["no-extension", null, "application/octet-stream"],
    ["trailing.", null, "application/octet-stream"],
    // Names of the object prototype are not formats.
    ["x.constructor", null, "application/octet-stream"],
    ["x.__proto__", null, "application/octet-stream"],
  ])("%s -> %s", (id, format, type) => {
    expect(fontFormatOf(id)).toEqual({ format, type });
  });
});

describe("font-face rule", () => {
  test.each([
    [
      "MiroLuneCustom-Font_a1b2c3d4",
      "blob:mirolune://localhost/1",
      "truetype",
      '@font-face { font-family: "MiroLuneCustom-Font_a1b2c3d4"; src: url("blob:mirolune://localhost/1") format("truetype"); }',
    ],
    [
      "MiroLuneCustom-x",
      "blob:x",
      null,
      '@font-face { font-family: "MiroLuneCustom-x"; src: url("blob:x"); }',
    ],
    [
      'Odd "name"',
      "blob:y",
      "woff",
      '@font-face { font-family: "Odd \\"name\\""; src: url("blob:y") format("woff"); }',
    ],
  ])("%s", (family, url, format, rule) => {
    expect(fontFaceRule(family, url, format)).toBe(rule);
  });
});

describe("families and labels", () => {
  test("the six built-in families in order, labels untranslated", () => {
    expect(builtInFonts.map((f) => [f.value, f.label])).toEqual([
      ["system-ui", "System"],
      ["Montserrat", "Montserrat (Whyte)"],
      ["Space Mono", "Space Mono (Whyte Mono)"],
      ["Playfair Display", "Playfair Display (GrandSlang)"],
      ["Arial", "Arial"],
      ["Courier New", "Courier"],
    ]);
  });

  const custom = [
    { id: "A_1.ttf", family: "MiroLuneCustom-A_1", displayName: "Same" },
    { id: "B_2.otf", family: "MiroLuneCustom-B_2", displayName: "Same" },
  ];
  test.each([
    ["system-ui", "System", "system-ui", false],
    ["Courier New", "Courier", '"Courier New"', false],
    ["MiroLuneCustom-B_2", "Same", '"MiroLuneCustom-B_2"', true],
    // A custom font that is no longer stored: the family text itself.
    ["MiroLuneCustom-Gone_9", "MiroLuneCustom-Gone_9", '"MiroLuneCustom-Gone_9"', true],
  ])("%s is shown as %s, drawn in %s", (family, label, css, customFamily) => {
    expect(fontLabelOf(family, custom)).toBe(label);
    expect(fontFamilyCss(family)).toBe(css);
    expect(isCustomFamily(family)).toBe(customFamily);
  });
});
