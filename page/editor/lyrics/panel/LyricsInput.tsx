// The lyrics pane: typing, importing, confirming and listing the lyrics.
export function LyricsInput() {
  return null;
}
