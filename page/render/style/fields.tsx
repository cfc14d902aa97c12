// The small controls the style sections are built from.
import type { ReactNode } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { ScrubInput } from "../../frame/widgets/ScrubInput";
import { alphaPercent, parseRgba, scrubRanges, toRgba } from "./styleValues";

export const labelClass = "text-[11px] font-medium uppercase tracking-wide text-pewter";
export const inputClass =
  "w-full rounded border border-graphite-light bg-graphite-deep px-2 py-1 text-xs text-whiteout outline-none focus:border-neon-glow";

export function Field({
  label,
  children,
  hint,
}: {
  label: ReactNode;
  children: ReactNode;
  hint?: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1">
      <span className={`${labelClass} flex items-center gap-1`}>
        {label}
        {hint}
      </span>
      {children}
    </div>
  );
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h3 className="m-0 text-xs font-semibold text-cloud">{children}</h3>;
}

export function SelectField<V extends string>({
  label,
  value,
  options,
  onChange,
}: {
  label?: string;
  value: V;
  options: readonly { value: V; label: string }[];
  onChange: (value: V) => void;
}) {
  const select = (
    <select
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value as V)}
      className={inputClass}
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
  return label ? <Field label={label}>{select}</Field> : select;
}

export function ScrubField({
  label,
  value,
  range,
  onChange,
}: {
  label: string;
  value: number;
  range: { min: number; max: number; step: number };
  onChange: (value: number) => void;
}) {
  return (
    <label className="flex flex-col gap-1">
      <span className={labelClass}>{label}</span>
      <ScrubInput value={value} onChange={onChange} {...range} className={inputClass} />
    </label>
  );
}

export function ColorField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (hex: string) => void;
}) {
  return (
    <label className="flex items-center justify-between gap-2 text-xs text-cloud">
      <span>{label}</span>
      <input
        type="color"
        aria-label={label}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className="h-7 w-10 cursor-pointer rounded border border-graphite-light bg-transparent p-0"
      />
    </label>
  );
}

/** A labelled integer range; its caption is "label: value unit". */
export function RangeField({
  label,
  value,
  onChange,
  min = 0,
  max,
  step = 1,
  unit = "px",
}: {
  label: string;
  value: number;
  onChange: (value: number) => void;
  min?: number;
  max: number;
  step?: number;
  unit?: string;
}) {
  return (
    <label className="flex flex-col gap-1 text-xs text-cloud">
      <span>{`${label}: ${value}${unit}`}</span>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => onChange(Number.parseInt(event.target.value, 10))}
        className="accent-neon-glow"
      />
    </label>
  );
}

/** X and Y offsets in percent of the frame. */
export function PositionPair({
  label,
  x,
  y,
  onX,
  onY,
}: {
  label: string;
  x: number;
  y: number;
  onX: (value: number) => void;
  onY: (value: number) => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="flex flex-col gap-1">
      <span className={labelClass}>{label}</span>
      <div className="grid grid-cols-2 gap-2">
        {(
          [
            ["styleConfigurator.axisX", x, onX],
            ["styleConfigurator.axisY", y, onY],
          ] as const
        ).map(([key, value, onChange]) => (
          <label key={key} className="flex items-center gap-1.5 text-xs text-ash">
            <span>{t(key)}</span>
            <ScrubInput value={value} onChange={onChange} {...scrubRanges.offset} className={inputClass} />
          </label>
        ))}
      </div>
    </div>
  );
}

export interface ShadowValues {
  color: string;
  blur: number;
  direction: number;
  offset: number;
}

/** Colour, transparency, blur, direction and offset of one outline's shadow. */
export function ShadowControls({
  value,
  onChange,
}: {
  value: ShadowValues;
  onChange: (field: keyof ShadowValues, value: string | number) => void;
}) {
  const { t } = useLanguage();
  const { hex, alpha } = parseRgba(value.color);
  return (
    <div className="flex flex-col gap-2">
      <ColorField
        label={t("styleConfigurator.shadowColorLabel")}
        value={hex}
        onChange={(next) => onChange("color", toRgba(next, alpha))}
      />
      <RangeField
        label={t("styleConfigurator.shadowTransparencyLabel")}
        value={alphaPercent(alpha)}
        max={100}
        unit="%"
        onChange={(percent) => onChange("color", toRgba(hex, percent / 100))}
      />
      <RangeField
        label={t("styleConfigurator.shadowLabel")}
        value={value.blur}
        max={30}
        onChange={(v) => onChange("blur", v)}
      />
      <RangeField
        label={t("styleConfigurator.shadowDirectionLabel")}
        value={value.direction}
        min={-180}
        max={180}
        unit="°"
        onChange={(v) => onChange("direction", v)}
      />
      <RangeField
        label={t("styleConfigurator.shadowOffsetLabel")}
        value={value.offset}
        max={30}
        onChange={(v) => onChange("offset", v)}
      />
    </div>
  );
}
