// Random id parts: up to 9 base-36 digits of a uniformly random fraction.

export function randomIdPart(): string {
  return Math.random().toString(36).substring(2, 11);
}
