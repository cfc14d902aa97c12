// The H.264 codec string for a frame size and rate: High profile at the lowest level that holds it.

export interface AvcLevel {
  /** The level's byte in the codec string, in hex. */
  code: string;
  level: string;
  maxFrameMacroblocks: number;
  maxMacroblocksPerSecond: number;
}

/** The levels tried, lowest first, with the limits of the published H.264 level table. */
export const avcLevels: readonly AvcLevel[] = [
  { code: "20", level: "3.2", maxFrameMacroblocks: 5120, maxMacroblocksPerSecond: 216000 },
  { code: "28", level: "4.0", maxFrameMacroblocks: 8192, maxMacroblocksPerSecond: 245760 },
  { code: "2a", level: "4.2", maxFrameMacroblocks: 8704, maxMacroblocksPerSecond: 522240 },
  { code: "32", level: "5.0", maxFrameMacroblocks: 22080, maxMacroblocksPerSecond: 589824 },
  { code: "33", level: "5.1", maxFrameMacroblocks: 36864, maxMacroblocksPerSecond: 983040 },
  { code: "34", level: "5.2", maxFrameMacroblocks: 36864, maxMacroblocksPerSecond: 2073600 },
];

export function avcCodecString(width: number, height: number, fps: number): string {
  const macroblocks = Math.ceil(width / 16) * Math.ceil(height / 16);
  const rate = macroblocks * fps;
  const level = avcLevels.find(
    (row) => macroblocks <= row.maxFrameMacroblocks && rate <= row.maxMacroblocksPerSecond,
  );
  if (!level) throw new Error(`AVC export exceeds Level 5.2: ${width}x${height} at ${fps} fps`);
  return `avc1.6400${level.code}`;
}
