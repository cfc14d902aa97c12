import { beforeEach, expect, it, vi } from "vitest";
import { probeMediaDuration } from "../../../page/media/probeMediaDuration";

const created: HTMLMediaElement[] = [];
const createElement = document.createElement.bind(document);

beforeEach(() => {
  created.length = 0;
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
  const probing = probeMediaDuration("http://127.0.0.1:9/token/clip", "video");
  const [element] = created;
  expect(element.tagName).toBe("VIDEO");
  expect(element.getAttribute("src")).toBe("http://127.0.0.1:9/token/clip");
  Object.defineProperty(element, "duration", { value: reported });
  element.dispatchEvent(new Event(event));
  expect(await probing).toBe(expected);
  // The probe lets go of the address once it has its answer.
  expect(element.hasAttribute("src")).toBe(false);
});
