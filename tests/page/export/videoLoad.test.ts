// Loading the background video: the first frame's data resolves, an error rejects at once, and a load the
// engine never answers is given up on, so an export cannot wait for ever.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { loadVideoElement, VIDEO_LOAD_GIVE_UP_MS } from "../../../page/export/stream/backgroundMedia";

// The desktop shell's copies, by the track's object URL.
const shellCopies = vi.hoisted(() => new Map<string, string>());
vi.mock("../../../page/media/playbackAddress", () => ({
  playbackAddress: (url: string) => shellCopies.get(url) ?? url,
}));

let made: HTMLVideoElement[];

beforeEach(() => {
  vi.useFakeTimers();
  made = [];
  const create = document.createElement.bind(document);
  vi.spyOn(document, "createElement").mockImplementation((name: string) => {
    const element = create(name);
    if (element instanceof HTMLVideoElement) {
      vi.spyOn(element, "load").mockImplementation(() => {});
      made.push(element);
    }
    return element;
  });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

test.each([
  { engine: "shows the first frame", event: "loadeddata", at: 1_000, outcome: "loaded" },
  { engine: "reports an error", event: "error", at: 1_000, outcome: "Failed to load background video" },
  { engine: "never answers", event: null, at: 0, outcome: "Failed to load background video" },
  {
    engine: "answers after it was given up on",
    event: "loadeddata",
    at: VIDEO_LOAD_GIVE_UP_MS + 1,
    outcome: "Failed to load background video",
  },
])("the engine $engine: $outcome", async ({ event, at, outcome }) => {
  const settled = vi.fn();
  loadVideoElement("blob:song").then(
    (video) => settled(video.muted && video.preload === "auto" ? "loaded" : "not muted and preloading"),
    (error: Error) => settled(error.message),
  );
  const [video] = made;
  if (event) {
    await vi.advanceTimersByTimeAsync(at);
    video.dispatchEvent(new Event(event));
  } else {
    await vi.advanceTimersByTimeAsync(VIDEO_LOAD_GIVE_UP_MS - 1);
    expect(settled).not.toHaveBeenCalled();
  }
  await vi.advanceTimersByTimeAsync(2 * VIDEO_LOAD_GIVE_UP_MS);
  expect(settled.mock.calls).toEqual([[outcome]]);
});

test.each([
  ["the website: the object URL", null, "blob:song", null],
  [
    "the desktop window: the shell's copy, with CORS",
    "http://127.0.0.1:4000/t/c1",
    "http://127.0.0.1:4000/t/c1",
    "anonymous",
  ],
])("%s", (_, copy, src, crossOrigin) => {
  shellCopies.clear();
  if (copy) shellCopies.set("blob:song", copy);
  loadVideoElement("blob:song").catch(() => {});
  const [video] = made;
  expect([video.getAttribute("src"), video.crossOrigin]).toEqual([src, crossOrigin]);
});
