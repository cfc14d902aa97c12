// Shared set-up of the page's unit tests.
import "fake-indexeddb/auto";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// jsdom lays nothing out, so it has no resize observation; the panes that watch their size get an observer
// that never reports, as a box that keeps its size would.
if (typeof window !== "undefined" && !("ResizeObserver" in window)) {
  class StillResizeObserver {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  }
  Object.assign(window, { ResizeObserver: StillResizeObserver });
  Object.assign(globalThis, { ResizeObserver: StillResizeObserver });
}

afterEach(() => {
  cleanup();
  if (typeof localStorage !== "undefined") localStorage.clear();
});
