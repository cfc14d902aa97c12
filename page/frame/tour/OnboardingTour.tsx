// The guided tour for first-time users, loaded on demand.
export default function OnboardingTour() {
  return null;
}
