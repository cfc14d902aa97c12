// The effects tab: highlight and exit, sweep feather, countdown with the verse break, bilingual display.
import { Scissors } from "lucide-react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector } from "../../frame/store/projectStore";
import { InfoButton } from "../../frame/widgets/Tooltip";
import type { BilingualDisplay, CountdownStyle, ExitEffect, HighlightMode } from "../styleConfig";
import { Field, inputClass, RangeField, SelectField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { readCountdownField, readPercentField } from "./styleValues";

function NumberField({
  label,
  hint,
  value,
  min,
  max,
  onText,
}: {
  label: string;
  hint?: string;
  value: number;
  min: number;
  max: number;
  onText: (text: string) => void;
}) {
  return (
    <Field label={label} hint={hint ? <InfoButton>{hint}</InfoButton> : undefined}>
      <input
        type="number"
        aria-label={label}
        step={1}
        min={min}
        max={max}
        value={value}
        onChange={(event) => onText(event.target.value)}
        className={inputClass}
      />
    </Field>
  );
}

export function EffectsSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const k = (key: string) => t(`styleConfigurator.${key}`);
  const highlightModes: { value: HighlightMode; label: string }[] = [
    { value: "sweep", label: k("highlightModeSweep") },
    { value: "line", label: k("highlightModeLine") },
    { value: "none", label: k("highlightModeNone") },
  ];
  const exitEffects: { value: ExitEffect; label: string }[] = [
    { value: "instant", label: k("exitEffectInstant") },
    { value: "fade", label: k("exitEffectFade") },
    { value: "slide-out", label: k("exitEffectSlide") },
  ];
  return (
    <div className="flex flex-col gap-2">
      <SelectField
        label={k("highlightMode")}
        value={styleConfig.highlightMode}
        options={highlightModes}
        onChange={(v) => onStyleChange("highlightMode", v)}
      />
      <SelectField
        label={k("exitEffect")}
        value={styleConfig.exitEffect}
        options={exitEffects}
        onChange={(v) => onStyleChange("exitEffect", v)}
      />
      <div className="grid grid-cols-2 gap-2">
        <NumberField
          label={k("exitDuration")}
          hint={k("exitDurationHint")}
          value={styleConfig.exitFadePercent}
          min={0}
          max={100}
          onText={(text) => onStyleChange("exitFadePercent", readPercentField(text))}
        />
        <NumberField
          label={k("exitHandoverPercent")}
          hint={k("exitHandoverPercentHint")}
          value={styleConfig.exitHandoverPercent}
          min={0}
          max={100}
          onText={(text) => onStyleChange("exitHandoverPercent", readPercentField(text))}
        />
      </div>
    </div>
  );
}

export function SweepFeatherControl({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  return (
    <RangeField
      label={t("styleConfigurator.sweepBlur")}
      value={styleConfig.sweepFeather}
      max={12}
      unit=""
      onChange={(v) => onStyleChange("sweepFeather", v)}
    />
  );
}

const selectVerse = (view: {
  lines: readonly { isVerseStart: boolean }[];
  currentLineIndex: number;
  toggleVerseBreak: (l: number) => void;
}) => ({
  index: view.currentLineIndex,
  isVerseStart: view.lines[view.currentLineIndex]?.isVerseStart ?? false,
  lineCount: view.lines.length,
  toggleVerseBreak: view.toggleVerseBreak,
});

function VerseBreakButton() {
  const { t } = useLanguage();
  const { index, isVerseStart, lineCount, toggleVerseBreak } = useProjectSelector(selectVerse);
  const title = t(isVerseStart ? "lyricsInput.btnVerseBreakRemove" : "lyricsInput.btnVerseBreak");
  return (
    <button
      type="button"
      title={title}
      aria-pressed={isVerseStart}
      disabled={index <= 0 || index >= lineCount}
      onClick={() => toggleVerseBreak(index)}
      className={`flex items-center justify-center gap-1.5 rounded border px-2 py-1 text-xs disabled:cursor-not-allowed disabled:opacity-50 ${
        isVerseStart
          ? "border-neon-glow bg-neon-muted/30 text-neon-glow"
          : "border-graphite-light bg-graphite-deep text-cloud hover:border-ash"
      }`}
    >
      <Scissors size={13} />
      {`${t("styleConfigurator.verseBreakLabel")} ${index + 1}`}
    </button>
  );
}

export function CountdownSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const k = (key: string) => t(`styleConfigurator.${key}`);
  const styles: { value: CountdownStyle; label: string }[] = [
    { value: "none", label: k("countdownStyleNone") },
    { value: "numbers", label: k("countdownStyleNumbers") },
    { value: "dots", label: k("countdownStyleDots") },
  ];
  return (
    <div className="flex flex-col gap-2">
      <div className="grid grid-cols-2 gap-2">
        <SelectField
          label={k("countdownStyle")}
          value={styleConfig.countdownStyle}
          options={styles}
          onChange={(v) => onStyleChange("countdownStyle", v)}
        />
        <NumberField
          label={k("countdownDuration")}
          value={styleConfig.countdownDuration}
          min={0}
          max={10}
          onText={(text) => onStyleChange("countdownDuration", readCountdownField(text))}
        />
      </div>
      <VerseBreakButton />
    </div>
  );
}

export function BilingualSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const k = (key: string) => t(`styleConfigurator.${key}`);
  const displays: { value: BilingualDisplay; label: string }[] = [
    { value: "primary", label: k("displaySyncedOnly") },
    { value: "translation", label: k("displayOtherOnly") },
    { value: "both", label: k("displayBoth") },
  ];
  const positions: { value: "below" | "above"; label: string }[] = [
    { value: "below", label: k("translationBelow") },
    { value: "above", label: k("translationAbove") },
  ];
  return (
    <div className="flex flex-col gap-2">
      <SelectField
        label={k("bilingualDisplay")}
        value={styleConfig.bilingualDisplay}
        options={displays}
        onChange={(v) => onStyleChange("bilingualDisplay", v)}
      />
      {styleConfig.bilingualDisplay === "both" && (
        <>
          <SelectField
            value={styleConfig.translationPosition}
            options={positions}
            onChange={(v) => onStyleChange("translationPosition", v)}
          />
          <div className="flex items-center gap-2">
            <input
              type="range"
              min={0.3}
              max={1}
              step={0.05}
              value={styleConfig.translationScale}
              onChange={(event) => onStyleChange("translationScale", Number.parseFloat(event.target.value))}
              className="flex-1 accent-neon-glow"
            />
            <span className="w-10 text-right text-xs text-cloud">
              {Math.round(styleConfig.translationScale * 100)}%
            </span>
          </div>
        </>
      )}
    </div>
  );
}
