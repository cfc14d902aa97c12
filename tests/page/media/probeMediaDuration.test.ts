import { beforeEach, expect, it, vi } from "vitest";
import { probeMediaDuration } from "../../../page/media/probeMediaDuration";

const created: HTMLMediaElement[] = [];
const createElement = document.createElement.bind(document);

beforeEach(() => {
  created.length = 0;
  URL.createObjectURL = vi.fn(() => "blob:probe");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(document, "createElement").mockImplementation((tag: string, options?: ElementCreationOptions) => {
    const el = createElement(tag, options);
    if (el instanceof HTMLMediaElement) created.push(el);
    return el;
  });
});

it.each([
  ["a measured length", "loadedmetadata", 42.5, 42.5],
  ["a length of 0", "loadedmetadata", 0, 180],
  ["no number", "loadedmetadata", Number.NaN, 180],
  ["an endless stream", "loadedmetadata", Number.POSITIVE_INFINITY, 180],
  ["an unreadable file", "error", 0, 180],
])("answers %s as the length", async (_name, event, reported, expected) => {
  const probing = probeMediaDuration(new File(["x"], "clip.mp4", { type: "video/mp4" }), "video");
  const [element] = created;
  expect(element.tagName).toBe("VIDEO");
  expect(element.src).toBe("blob:probe");
  Object.defineProperty(element, "duration", { value: reported });
  element.dispatchEvent(new Event(event));
  expect(await probing).toBe(expected);
  expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:probe");
});
