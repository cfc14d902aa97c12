// The frame's aspect: six presets, and the two ratio terms of "custom".
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import type { AspectPreset } from "../styleConfig";
import { labelClass, ScrubField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { aspectIconSize, scrubRanges } from "./styleValues";

export function AspectIcon({ ratio }: { ratio: number }) {
  const { width, height } = aspectIconSize(ratio);
  return (
    <span
      aria-hidden="true"
      className="inline-block rounded-[2px] border border-current"
      style={{ width, height, boxSizing: "border-box" }}
    />
  );
}

const presets: readonly { value: AspectPreset; labelKey?: string; ratio?: number }[] = [
  { value: "source", labelKey: "styleConfigurator.aspectSource" },
  { value: "16:9", ratio: 16 / 9 },
  { value: "4:3", ratio: 4 / 3 },
  { value: "1:1", ratio: 1 },
  { value: "9:16", ratio: 9 / 16 },
  { value: "custom", labelKey: "styleConfigurator.aspectCustom" },
];

export function AspectSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const customRatio = styleConfig.customAspectW / Math.max(1, styleConfig.customAspectH);
  return (
    <div className="flex flex-col gap-2">
      <span className={labelClass}>{t("styleConfigurator.aspectRatio")}</span>
      <div className="grid grid-cols-3 gap-1.5">
        {presets.map((preset) => {
          const chosen = styleConfig.aspectPreset === preset.value;
          return (
            <button
              key={preset.value}
              type="button"
              aria-pressed={chosen}
              onClick={() => onStyleChange("aspectPreset", preset.value)}
              className={`flex h-14 flex-col items-center justify-center gap-1 rounded border text-[11px] ${
                chosen
                  ? "border-neon-glow bg-neon-muted/30 text-neon-glow"
                  : "border-graphite-light bg-graphite-deep text-cloud hover:border-ash"
              }`}
            >
              <AspectIcon ratio={preset.ratio ?? (preset.value === "custom" ? customRatio : 16 / 9)} />
              <span>{preset.labelKey ? t(preset.labelKey) : preset.value}</span>
            </button>
          );
        })}
      </div>
      {styleConfig.aspectPreset === "custom" && (
        <div className="grid grid-cols-2 gap-2">
          <ScrubField
            label={t("styleConfigurator.aspectCustomWidth")}
            value={styleConfig.customAspectW}
            range={scrubRanges.customAspect}
            onChange={(v) => onStyleChange("customAspectW", v)}
          />
          <ScrubField
            label={t("styleConfigurator.aspectCustomHeight")}
            value={styleConfig.customAspectH}
            range={scrubRanges.customAspect}
            onChange={(v) => onStyleChange("customAspectH", v)}
          />
        </div>
      )}
    </div>
  );
}
