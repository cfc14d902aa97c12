// Automatic split of long rows into singable pieces, cutting at clause ends, before conjunctions, or
// nearest the middle; a row's translation is spread over the same number of pieces.
import { splitTranslation, splitWords } from "./grammar";

export const MAX_ROW_LENGTH = 24;
export const MIN_SPLIT_WORDS = 3;

// Vietnamese words that open a clause; compared exactly after lower-casing.
export const splitConjunctions = [
  "và",
  "nhưng",
  "mà",
  "rồi",
  "thì",
  "hay",
  "hoặc",
  "để",
  "khi",
  "nếu",
  "vì",
  "còn",
  "dù",
  "cho",
];
const CONJUNCTIONS = new Set(splitConjunctions);
const CLAUSE_ENDS = new Set([",", ";", ".", ":", "?", "!", "\u2014", "\u2026", "-"]);

const withoutReadings = (word: string) => word.replace(/\[[^\]]*\]/g, "");

export function visibleLength(word: string): number {
  return withoutReadings(word).length;
}

export function wordsLength(words: readonly string[]): number {
  if (words.length === 0) return 0;
  return words.reduce((sum, w) => sum + visibleLength(w), words.length - 1);
}

const endsClause = (word: string) => CLAUSE_ENDS.has(withoutReadings(word).slice(-1));
const isConjunction = (word: string) => CONJUNCTIONS.has(withoutReadings(word).toLowerCase());

// Index i of the last word of the first piece, or null when the words cannot be split.
export function findSplitPoint(words: readonly string[]): number | null {
  if (words.length < MIN_SPLIT_WORDS) return null;
  const half = wordsLength(words) / 2;
  const cuts = words.slice(0, -1).map((_, i) => i);
  const candidates = [
    cuts.filter((i) => endsClause(words[i])),
    cuts.filter((i) => isConjunction(words[i + 1])),
    cuts,
  ].find((set) => set.length > 0);
  let best: number | null = null;
  let bestDistance = Number.POSITIVE_INFINITY;
  for (const i of candidates ?? []) {
    const distance = Math.abs(wordsLength(words.slice(0, i + 1)) - half);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

function splitWordList(words: string[]): string[][] {
  const at = wordsLength(words) <= MAX_ROW_LENGTH ? null : findSplitPoint(words);
  if (at === null) return [words];
  return [...splitWordList(words.slice(0, at + 1)), ...splitWordList(words.slice(at + 1))];
}

function distributeWords(words: string[], pieceCount: number): string[][] {
  if (pieceCount <= 1 || words.length === 0) return [words];
  const target = wordsLength(words) / pieceCount;
  const pieces: string[][] = [];
  let open: string[] = [];
  words.forEach((word, i) => {
    open.push(word);
    const toCome = words.length - i - 1;
    if (
      pieces.length < pieceCount - 1 &&
      wordsLength(open) >= target &&
      toCome >= pieceCount - pieces.length - 1 &&
      toCome >= 1
    ) {
      pieces.push(open);
      open = [];
    }
  });
  pieces.push(open);
  while (pieces.length < pieceCount) pieces.push([]);
  return pieces;
}

function splitRow(row: string): string[] {
  const trimmed = row.trim();
  if (trimmed === "") return [""];
  const cut = splitTranslation(trimmed);
  if (!cut) return splitWordList(splitWords(trimmed)).map((piece) => piece.join(" "));
  const primaryPieces = splitWordList(splitWords(cut.primary));
  const translationPieces = distributeWords(splitWords(cut.translation), primaryPieces.length);
  return primaryPieces.map((piece, i) => {
    const translation = (translationPieces[i] ?? []).join(" ");
    return translation === "" ? piece.join(" ") : `${piece.join(" ")} | ${translation}`;
  });
}

export function splitLongRows(text: string): string {
  return text.split("\n").flatMap(splitRow).join("\n");
}

export function countRowsToSplit(text: string): number {
  return text.split("\n").filter((row) => row.trim() !== "" && splitRow(row).length > 1).length;
}
