// Whether this page storage has seen the onboarding tour.
export const TOUR_SEEN_KEY = "mirolune-onboarding-tour-seen";

export function isTourSeen(): boolean {
  try {
    return localStorage.getItem(TOUR_SEEN_KEY) === "1";
  } catch {
    return false;
  }
}

export function markTourSeen(): void {
  try {
    localStorage.setItem(TOUR_SEEN_KEY, "1");
  } catch {
    // storage refused: the tour shows again next time
  }
}
