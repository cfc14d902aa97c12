// The creep of the shown progress while the road has not reported: 0 to 10 % in 10 s, easing to 30 % at 90 s.
import { afterEach, expect, test, vi } from "vitest";
import { simulatedPercent, simulatedProgress } from "../../../page/export/controller/simulatedProgress";

afterEach(() => {
  vi.useRealTimers();
});

test.each([
  [0, 0],
  [5000, 5],
  [10000, 10],
  [50000, 10 + 20 * (1 - 0.5 ** 3)],
  [90000, 30],
  [200000, 30],
])("after %d ms the creep shows %d %%", (ms, percent) => {
  expect(simulatedPercent(ms)).toBeCloseTo(percent, 9);
});

test("ticks every 100 ms, stops by itself at 90 s and when stopped", () => {
  vi.useFakeTimers();
  let now = 0;
  const seen: number[] = [];
  const stop = simulatedProgress(
    (p) => seen.push(p),
    () => now,
  );
  for (let i = 0; i < 3; i++) {
    now += 100;
    vi.advanceTimersByTime(100);
  }
  expect(seen).toEqual([100, 200, 300].map(simulatedPercent));
  now = 90_000;
  vi.advanceTimersByTime(100);
  const count = seen.length;
  now += 1000;
  vi.advanceTimersByTime(1000);
  expect(seen.length).toBe(count);
  expect(seen[count - 1]).toBe(30);

  const seen2: number[] = [];
  const stop2 = simulatedProgress(
    (p) => seen2.push(p),
    () => now,
  );
  stop2();
  vi.advanceTimersByTime(1000);
  expect(seen2).toEqual([]);
  stop();
});
