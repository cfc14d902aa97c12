// A slow creep of the shown progress while the real reports have not started: 0 to 10 % in the first
// 10 s, easing to 30 % at 90 s. The store keeps the maximum, so real reports take over once larger.

const TICK_MS = 100;
const RAMP_MS = 10000;
const EASE_MS = 80000;
const END_MS = RAMP_MS + EASE_MS;

/** The creep's value e milliseconds after the start. */
export function simulatedPercent(e: number): number {
  if (e <= RAMP_MS) return (10 * e) / RAMP_MS;
  const a = Math.min(1, (e - RAMP_MS) / EASE_MS);
  return 10 + 20 * (1 - (1 - a) ** 3);
}

/** Starts the creep; answers the function that stops it. */
export function simulatedProgress(setProgress: (p: number) => void, now = () => Date.now()): () => void {
  const start = now();
  const timer = setInterval(() => {
    const e = now() - start;
    setProgress(simulatedPercent(e));
    if (e >= END_MS) clearInterval(timer);
  }, TICK_MS);
  return () => clearInterval(timer);
}
