// The waveform cache key of a file: its identity as name, byte size and modification time.

export function peaksCacheKey(file: Pick<File, "name" | "size" | "lastModified">): string {
  return `${file.name}-${file.size}-${file.lastModified}`;
}
