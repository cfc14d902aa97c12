// What the onboarding tour shows: its steps, in order, and the tour component's options.
import type { Options, Placement } from "react-joyride";

export interface TourStepSpec {
  /** A CSS selector of the control the step points at; "body" for a step about no control. */
  target: string;
  titleKey: string;
  contentKey: string;
  placement: Placement | "center";
}

const byTourTarget = (name: string) => `[data-tour-target="${name}"]`;

export const tourSteps: readonly TourStepSpec[] = [
  {
    target: byTourTarget("import-media"),
    titleKey: "tour.steps.importMedia.title",
    contentKey: "tour.steps.importMedia.content",
    placement: "bottom-end",
  },
  {
    target: byTourTarget("lyrics-input"),
    titleKey: "tour.steps.lyricsInput.title",
    contentKey: "tour.steps.lyricsInput.content",
    placement: "right",
  },
  {
    target: byTourTarget("sync-start"),
    titleKey: "tour.steps.syncStart.title",
    contentKey: "tour.steps.syncStart.content",
    placement: "top",
  },
  {
    target: "body",
    titleKey: "tour.steps.spaceHint.title",
    contentKey: "tour.steps.spaceHint.content",
    placement: "center",
  },
];

/** Above the modals (10000) and the toasts (10001). */
export const tourOptions: Partial<Options> = {
  primaryColor: "#34d59a",
  backgroundColor: "#151617",
  textColor: "#ffffff",
  arrowColor: "#151617",
  overlayColor: "rgba(0, 0, 0, 0.7)",
  zIndex: 10010,
  showProgress: true,
  buttons: ["back", "skip", "primary"],
  skipBeacon: true,
};

export const tourButtonKeys = {
  back: "tour.buttons.back",
  close: "tour.buttons.close",
  last: "tour.buttons.last",
  next: "tour.buttons.next",
  nextWithProgress: "tour.buttons.nextWithProgress",
  skip: "tour.buttons.skip",
} as const;
