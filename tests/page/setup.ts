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

// jsdom's blobs have no arrayBuffer(), with which the page reads a file's bytes.
if (typeof Blob !== "undefined")
  Blob.prototype.arrayBuffer ??= function (this: Blob) {
    return new Promise<ArrayBuffer>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.onerror = () => reject(reader.error);
      reader.readAsArrayBuffer(this);
    });
  };

// jsdom loads no media: an element's reload (which ends a load in a browser) does nothing here instead of
// reporting that it is not implemented.
if (typeof HTMLMediaElement !== "undefined") HTMLMediaElement.prototype.load = () => {};

afterEach(() => {
  cleanup();
  if (typeof localStorage !== "undefined") localStorage.clear();
});
