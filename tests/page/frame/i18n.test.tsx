import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { dictionaries } from "../../../page/frame/i18n/dictionaries";
import { FirstRunLanguagePicker, LanguagePicker } from "../../../page/frame/i18n/LanguagePicker";
import { LanguageProvider, useLanguage } from "../../../page/frame/i18n/LanguageProvider";
import { languageList } from "../../../page/frame/i18n/languages";
import { type DictionaryTree, lookup } from "../../../page/frame/i18n/translate";

const CODES = ["en", "vi", "ja", "ko", "zh_TW", "zh_CN", "es", "pt_PT", "pt_BR", "ru"];

function leaves(tree: DictionaryTree, prefix = ""): [string, unknown][] {
  return Object.entries(tree).flatMap(([key, node]) =>
    typeof node === "object" && node !== null
      ? leaves(node as DictionaryTree, `${prefix}${key}.`)
      : [[`${prefix}${key}`, node] as [string, unknown]],
  );
}

function keyOrder(tree: DictionaryTree, prefix = ""): string[] {
  return Object.entries(tree).flatMap(([key, node]) =>
    typeof node === "object"
      ? [`${prefix}${key}`, ...keyOrder(node, `${prefix}${key}.`)]
      : [`${prefix}${key}`],
  );
}

describe("catalogue", () => {
  test("there is one dictionary per listed language", () => {
    expect(Object.keys(dictionaries)).toEqual(CODES);
    expect(languageList.map((l) => l.code)).toEqual(CODES);
  });

  test.each(CODES.filter((c) => c !== "en"))("%s has the English tree of keys, in order", (code) => {
    expect(keyOrder(dictionaries[code])).toEqual(keyOrder(dictionaries.en));
  });

  test.each(CODES)("%s has a non-empty text at every leaf", (code) => {
    for (const [key, value] of leaves(dictionaries[code])) {
      expect(typeof value, key).toBe("string");
      expect((value as string).trim(), `${code}: ${key}`).not.toBe("");
    }
  });

  test.each(CODES.filter((c) => c !== "en"))("%s is translated, not a copy of English", (code) => {
    const english = new Map(leaves(dictionaries.en));
    const same = leaves(dictionaries[code]).filter(([key, value]) => english.get(key) === value);
    // Brand and format names (X, Y, Intel Mac, 2K, ...) may stay as they are; whole sections may not.
    expect(same.length, same.map(([k]) => k).join(", ")).toBeLessThan(20);
  });

  test("placeholders and keys built at run time exist in every language", () => {
    for (const code of CODES) {
      const t = (key: string) => lookup(dictionaries[code], key);
      expect(t("tour.buttons.nextWithProgress")).toContain("{current}");
      expect(t("tour.buttons.nextWithProgress")).toContain("{total}");
      for (const category of ["bug", "feature", "other"]) {
        expect(t(`feedback.category.${category}`)).not.toBe(`feedback.category.${category}`);
      }
      for (const resolution of ["auto", "full-hd", "2k", "4k"]) {
        expect(t(`videoExport.resolution.${resolution}`)).not.toBe(`videoExport.resolution.${resolution}`);
      }
    }
  });

  test("the sample translations read as given", () => {
    const rows: [string, string[]][] = [
      [
        "common.save",
        ["Save", "Lưu", "保存", "저장", "保存", "保存", "Guardar", "Guardar", "Salvar", "Сохранить"],
      ],
      [
        "language.modalTitle",
        [
          "Choose a language",
          "Chọn ngôn ngữ",
          "言語を選択",
          "언어 선택",
          "選擇語言",
          "选择语言",
          "Elige un idioma",
          "Escolhe um idioma",
          "Escolha um idioma",
          "Выберите язык",
        ],
      ],
      [
        "tour.buttons.nextWithProgress",
        [
          "Next ({current} of {total})",
          "Tiếp ({current}/{total})",
          "次へ（{current} / {total}）",
          "다음({current}/{total})",
          "下一步（{current} 之 {total}）",
          "下一步（{current} 共 {total}）",
          "Siguiente ({current} de {total})",
          "Seguinte ({current} de {total})",
          "Avançar ({current} de {total})",
          "Далее ({current} из {total})",
        ],
      ],
    ];
    for (const [key, texts] of rows) {
      expect(CODES.map((code) => lookup(dictionaries[code], key))).toEqual(texts);
    }
  });

  test("every literal key the page's source looks up exists", () => {
    const root = join(__dirname, "../../../page");
    const files = readdirSync(root, { recursive: true, encoding: "utf8" }).filter(
      (f) => /\.tsx?$/.test(f) && !f.startsWith("dist"),
    );
    const patterns = [
      /\bt\(\s*"([^"$]+)"\s*\)/g,
      /\bt\(\s*'([^'$]+)'\s*\)/g,
      /\btitleKey="([^"]+)"/g,
      /\bshowToast\(\s*"(?:success|error|info)",\s*"([^"]+)"/g,
    ];
    const found: string[] = [];
    for (const file of files) {
      const text = readFileSync(join(root, file), "utf8");
      for (const pattern of patterns) {
        for (const match of text.matchAll(pattern)) found.push(match[1]);
      }
    }
    expect(found.length).toBeGreaterThan(0);
    const missing = found.filter((key) => lookup(dictionaries.en, key) === key);
    expect(missing).toEqual([]);
  });
});

describe("lookup", () => {
  const en = dictionaries.en;
  test.each([
    ["a text", "common.save", "Save"],
    ["a record", "feedback.category", "feedback.category"],
    ["past a text", "meta.title.extra", "meta.title.extra"],
    ["absent", "common.nothing", "common.nothing"],
    ["absent section", "nothing.here", "nothing.here"],
    ["inherited member", "common.toString", "common.toString"],
    ["nested two levels", "tour.steps.importMedia.title", "Import your media"],
  ])("%s", (_name, key, expected) => {
    expect(lookup(en, key)).toBe(expected);
  });
});

function Probe() {
  const { language, t, setLanguage } = useLanguage();
  return (
    <div>
      <span data-testid="lang">{language}</span>
      <span data-testid="text">{t("common.save")}</span>
      <button type="button" onClick={() => setLanguage("xx")}>
        unknown
      </button>
      <button type="button" onClick={() => setLanguage("ja")}>
        ja
      </button>
    </div>
  );
}

describe("language provider", () => {
  test("useLanguage outside a provider throws", () => {
    expect(() => render(<Probe />)).toThrow("useLanguage must be used within a LanguageProvider");
  });

  test("starts in English, follows setLanguage, stores it, and ignores codes without a dictionary", () => {
    const meta = document.createElement("meta");
    meta.name = "description";
    document.head.append(meta);
    render(
      <LanguageProvider>
        <Probe />
      </LanguageProvider>,
    );
    expect(screen.getByTestId("lang").textContent).toBe("en");
    expect(document.title).toBe("MiroLune — Karaoke Video Maker & Lyric Sync Editor");
    fireEvent.click(screen.getByText("unknown"));
    expect(screen.getByTestId("lang").textContent).toBe("en");
    expect(localStorage.getItem("mirolune-lang")).toBeNull();
    fireEvent.click(screen.getByText("ja"));
    expect(screen.getByTestId("text").textContent).toBe("保存");
    expect(localStorage.getItem("mirolune-lang")).toBe("ja");
    expect(document.title).toBe(lookup(dictionaries.ja, "meta.title"));
    expect(meta.content).toBe(lookup(dictionaries.ja, "meta.description"));
    meta.remove();
  });

  test("a stored code without a dictionary stays the language, reads English and checks no row", () => {
    localStorage.setItem("mirolune-lang", "fr");
    render(
      <LanguageProvider>
        <Probe />
        <LanguagePicker open onClose={() => {}} />
      </LanguageProvider>,
    );
    expect(screen.getByTestId("lang").textContent).toBe("fr");
    expect(screen.getByTestId("text").textContent).toBe("Save");
    expect(document.querySelectorAll('[aria-pressed="true"]')).toHaveLength(0);
    fireEvent.click(screen.getByText("Español"));
    expect(localStorage.getItem("mirolune-lang")).toBe("es");
  });

  test.each([
    ["nothing", null],
    ["an empty text", ""],
  ])(
    "the first-run picker opens with %s stored, and a dismissal leaves storage as it was",
    (_name, stored) => {
      if (stored !== null) localStorage.setItem("mirolune-lang", stored);
      render(
        <LanguageProvider>
          <FirstRunLanguagePicker />
        </LanguageProvider>,
      );
      expect(screen.getByRole("dialog").textContent).toContain("Choose a language");
      act(() => {
        fireEvent.keyDown(document.body, { key: "Escape" });
      });
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(localStorage.getItem("mirolune-lang")).toBe(stored);
      expect(document.title).toBe("MiroLune — Karaoke Video Maker & Lyric Sync Editor");
    },
  );

  test("the first-run picker stays closed once a language is stored", () => {
    localStorage.setItem("mirolune-lang", "ko");
    render(
      <LanguageProvider>
        <FirstRunLanguagePicker />
      </LanguageProvider>,
    );
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
