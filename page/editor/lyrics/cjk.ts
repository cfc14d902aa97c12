// Character units of Chinese, Japanese and Korean text: one sung unit per character, with small kana,
// length and iteration marks and CJK punctuation kept on the unit before them.

// Script, not Script_Extensions: the prolonged sound mark U+30FC is Common and so is no CJK character.
const CJK_CHAR = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;

const JOINERS = new Set([
  // small hiragana ぁぃぅぇぉゃゅょゎっ
  "\u3041",
  "\u3043",
  "\u3045",
  "\u3047",
  "\u3049",
  "\u3083",
  "\u3085",
  "\u3087",
  "\u308E",
  "\u3063",
  // small katakana ァィゥェォャュョヮッ
  "\u30A1",
  "\u30A3",
  "\u30A5",
  "\u30A7",
  "\u30A9",
  "\u30E3",
  "\u30E5",
  "\u30E7",
  "\u30EE",
  "\u30C3",
  // prolonged sound mark, kana and ideographic iteration marks
  "\u30FC",
  "\u309D",
  "\u309E",
  "\u30FD",
  "\u30FE",
  "\u3005",
]);

const PUNCTUATION_ONLY =
  /^[\u3001-\u3002\u3008-\u3011\u3014-\u301F\uFF01-\uFF0F\uFF1A-\uFF1F\uFF3B-\uFF40\uFF5B-\uFF65]+$/u;
const PUNCTUATION_SINGLE = new Set(["\u30FB", "\u2025", "\u2026"]);

export function containsCjk(text: string): boolean {
  return CJK_CHAR.test(text);
}

function isCjkPunctuation(grapheme: string): boolean {
  return PUNCTUATION_SINGLE.has(grapheme) || PUNCTUATION_ONLY.test(grapheme);
}

let segmenter: Intl.Segmenter | null | undefined;

// Extended grapheme clusters; code points where the platform has no segmenter.
function graphemes(text: string): string[] {
  if (segmenter === undefined) {
    segmenter =
      typeof Intl.Segmenter === "function"
        ? new Intl.Segmenter(undefined, { granularity: "grapheme" })
        : null;
  }
  if (segmenter === null) return Array.from(text);
  return Array.from(segmenter.segment(text), (s) => s.segment);
}

export function splitCjkUnits(text: string): string[] {
  const units: string[] = [];
  let run = "";
  for (const g of graphemes(text)) {
    if (JOINERS.has(g) && run === "" && units.length > 0) {
      units[units.length - 1] += g;
    } else if (containsCjk(g)) {
      if (run !== "") units.push(run);
      run = "";
      units.push(g);
    } else if (isCjkPunctuation(g) && run === "" && units.length > 0) {
      units[units.length - 1] += g;
    } else {
      run += g;
    }
  }
  if (run !== "") units.push(run);
  return units.length > 0 ? units : [text];
}
