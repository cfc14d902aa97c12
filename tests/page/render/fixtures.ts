// Hand-built lyric records and a measuring context whose glyph widths are known.
import type { LyricsLine, Syllable } from "../../../page/editor/lyrics/types";
import type { Ctx2D } from "../../../page/render/layout";
import { defaultStyleConfig, type StyleConfig } from "../../../page/render/styleConfig";

let nextId = 0;

export function syl(text: string, start: number | null, end: number | null, ruby?: string): Syllable {
  return { id: `s${nextId++}`, text, startTime: start, endTime: end, ...(ruby ? { ruby } : {}) };
}

// A line of one syllable per word unless syllables are given; verse starts are marked with `verse`.
export function line(
  start: number | null,
  end: number | null,
  opts: { verse?: boolean; syllables?: Syllable[]; text?: string; translation?: string } = {},
): LyricsLine {
  const syllables = opts.syllables ?? [syl(opts.text ?? "la", start, end)];
  return {
    id: `l${nextId++}`,
    text: opts.text ?? syllables.map((s) => s.text).join(" "),
    syllables,
    startTime: start,
    endTime: end,
    isVerseStart: opts.verse ?? false,
    ...(opts.translation ? { translation: opts.translation } : {}),
  };
}

export function style(patch: Partial<StyleConfig> = {}): StyleConfig {
  return { ...defaultStyleConfig, ...patch };
}

// Every character is 10 units wide at 42px and scales with the size; ink never leaves the advance box.
export function fakeMeasureContext(): Ctx2D & { measured: number } {
  const ctx = {
    font: "10px sans-serif",
    measured: 0,
    measureText(text: string) {
      ctx.measured++;
      const px = Number(/([\d.]+)px/.exec(ctx.font)?.[1] ?? 10);
      const width = (text.length * 10 * px) / 42;
      return { width, actualBoundingBoxLeft: 0, actualBoundingBoxRight: width } as TextMetrics;
    },
  };
  return ctx as unknown as Ctx2D & { measured: number };
}
