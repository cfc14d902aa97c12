// The lyric records: lines of syllables, times in seconds (null while not synced).

export interface Syllable {
  id: string;
  text: string;
  ruby?: string;
  startTime: number | null;
  endTime: number | null;
}

export interface LyricsLine {
  id: string;
  text: string;
  syllables: Syllable[];
  startTime: number | null;
  endTime: number | null;
  isVerseStart: boolean;
  translation?: string;
}

export interface SongMeta {
  title: string;
  composer: string;
  note: string;
}
