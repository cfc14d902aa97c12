// Colours, outlines and shadows of the upcoming (idle) text and of the sung (active) text.
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { ColorField, RangeField, SectionTitle, ShadowControls, type ShadowValues } from "./fields";
import type { SectionProps } from "./sectionProps";

export function ColorsSection({ styleConfig: s, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const k = (key: string) => t(`styleConfigurator.${key}`);
  const idleShadowFields = {
    color: "idleShadowColor",
    blur: "idleShadowBlur",
    direction: "idleShadowDirection",
    offset: "idleShadowOffset",
  } as const;
  const activeShadowFields = {
    color: "shadowColor",
    blur: "shadowBlur",
    direction: "shadowDirection",
    offset: "shadowOffset",
  } as const;
  const shadowChange =
    (fields: typeof idleShadowFields | typeof activeShadowFields) =>
    (field: keyof ShadowValues, value: string | number) =>
      onStyleChange(fields[field], value as never);

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-col gap-2" data-style-group="upcoming">
        <SectionTitle>{k("upcomingStyle")}</SectionTitle>
        <ColorField
          label={k("upcomingText")}
          value={s.fillColor}
          onChange={(v) => onStyleChange("fillColor", v)}
        />
        <ColorField
          label={k("strokeOutline")}
          value={s.idleStrokeColor}
          onChange={(v) => onStyleChange("idleStrokeColor", v)}
        />
        <RangeField
          label={k("strokeWidthLabel")}
          value={s.idleStrokeWidth}
          max={12}
          onChange={(v) => onStyleChange("idleStrokeWidth", v)}
        />
        <ShadowControls
          value={{
            color: s.idleShadowColor,
            blur: s.idleShadowBlur,
            direction: s.idleShadowDirection,
            offset: s.idleShadowOffset,
          }}
          onChange={shadowChange(idleShadowFields)}
        />
      </div>
      <div className="flex flex-col gap-2" data-style-group="active">
        <SectionTitle>{k("activeStyle")}</SectionTitle>
        <ColorField
          label={k("activeText")}
          value={s.activeColor}
          onChange={(v) => onStyleChange("activeColor", v)}
        />
        <ColorField
          label={k("strokeOutline")}
          value={s.strokeColor}
          onChange={(v) => onStyleChange("strokeColor", v)}
        />
        <RangeField
          label={k("strokeWidthLabel")}
          value={s.strokeWidth}
          max={12}
          onChange={(v) => onStyleChange("strokeWidth", v)}
        />
        <ShadowControls
          value={{
            color: s.shadowColor,
            blur: s.shadowBlur,
            direction: s.shadowDirection,
            offset: s.shadowOffset,
          }}
          onChange={shadowChange(activeShadowFields)}
        />
      </div>
    </div>
  );
}
