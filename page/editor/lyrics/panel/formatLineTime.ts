// A line's start as the list shows it: minutes, a colon, and seconds with one decimal («1:05.3»).
export function formatLineTime(seconds: number): string {
  // Whole tenths first, so that 59.96 s carries into the next minute («1:00.0»).
  const tenths = Math.round(seconds * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths - minutes * 600) / 10;
  return `${minutes}:${rest.toFixed(1).padStart(4, "0")}`;
}
