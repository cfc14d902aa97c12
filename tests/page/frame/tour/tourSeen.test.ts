// Only the stored text "1" marks the tour as seen.
import { expect, test } from "vitest";
import { isTourSeen, markTourSeen, TOUR_SEEN_KEY } from "../../../../page/frame/tour/tourSeen";

test.each([
  [null, false],
  ["1", true],
  ["true", false],
  ["0", false],
  ["", false],
])("stored %j → seen %s", (stored, seen) => {
  if (stored !== null) localStorage.setItem(TOUR_SEEN_KEY, stored);
  expect(isTourSeen()).toBe(seen);
  markTourSeen();
  expect(localStorage.getItem("mirolune-onboarding-tour-seen")).toBe("1");
  expect(isTourSeen()).toBe(true);
});
