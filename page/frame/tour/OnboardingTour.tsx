// The guided tour for first-time users, loaded on demand.
import { useMemo, useState } from "react";
import { type EventData, Joyride, type Locale, STATUS, type Step } from "react-joyride";
import { useFirstRunPickerOpen } from "../i18n/LanguagePicker";
import { useLanguage } from "../i18n/LanguageProvider";
import { isTourSeen, markTourSeen } from "./tourSeen";
import { tourButtonKeys, tourOptions, tourSteps } from "./tourSteps";

export default function OnboardingTour() {
  const { t } = useLanguage();
  // Decided once per mount: a tour left by leaving the page starts over at the next visit.
  const [run, setRun] = useState(() => typeof window !== "undefined" && !isTourSeen());
  // The first-run language choice comes first: the tour's overlay would take its clicks.
  const languagePending = useFirstRunPickerOpen((s) => s.open);

  const steps = useMemo<Step[]>(
    () =>
      tourSteps.map((step) => ({
        target: step.target,
        title: t(step.titleKey),
        content: t(step.contentKey),
        placement: step.placement,
      })),
    [t],
  );
  const locale = useMemo<Locale>(
    () => Object.fromEntries(Object.entries(tourButtonKeys).map(([name, key]) => [name, t(key)])),
    [t],
  );

  if (!run || languagePending) return null;
  const onEvent = (data: EventData) => {
    if (data.status === STATUS.FINISHED || data.status === STATUS.SKIPPED) {
      markTourSeen();
      setRun(false);
    }
  };
  return <Joyride run continuous steps={steps} locale={locale} options={tourOptions} onEvent={onEvent} />;
}
