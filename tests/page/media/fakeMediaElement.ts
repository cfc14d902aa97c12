// A media element for tests: it plays and pauses on demand and counts its seeks.
import { vi } from "vitest";

export function fakeMediaElement(currentTime = 0, paused = true) {
  const element = {
    seeks: [] as number[],
    time: currentTime,
    get currentTime() {
      return element.time;
    },
    set currentTime(value: number) {
      element.seeks.push(value);
      element.time = value;
    },
    paused,
    playbackRate: 1,
    muted: false,
    volume: 1,
    videoWidth: 0,
    videoHeight: 0,
    play: vi.fn(() => {
      element.paused = false;
      return Promise.resolve();
    }),
    pause: vi.fn(() => {
      element.paused = true;
    }),
  };
  return element;
}

export const asMedia = (e: ReturnType<typeof fakeMediaElement>) => e as unknown as HTMLMediaElement;
