// A media element for tests: it plays and pauses on demand, counts its seeks, and sends the events a test
// fires with `emit`. `readyState` (4 unless set), `networkState`, `ranges` (what it holds, as its `buffered`) and
// `error` stand for what the engine has loaded.
import { vi } from "vitest";

export function fakeMediaElement(currentTime = 0, paused = true) {
  const events = new EventTarget();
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
    readyState: 4,
    networkState: 1,
    ranges: [] as [number, number][],
    get buffered() {
      return {
        length: element.ranges.length,
        start: (i: number) => element.ranges[i][0],
        end: (i: number) => element.ranges[i][1],
      };
    },
    error: null as { code: number; message: string } | null,
    src: "",
    getAttribute: (name: string) => (name === "src" ? element.src : null),
    addEventListener: events.addEventListener.bind(events),
    removeEventListener: events.removeEventListener.bind(events),
    emit: (type: string) => events.dispatchEvent(new Event(type)),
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
