// The background kind with its colour, image file, samples and brightness.
import { type ChangeEvent, useRef } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector } from "../../frame/store/projectStore";
import { cacheMediaFile } from "../../media/mediaCache";
import type { BgType, StyleConfig } from "../styleConfig";
import { Field, inputClass, labelClass, SelectField } from "./fields";
import { SampleBackgrounds } from "./SampleBackgrounds";
import type { SectionProps } from "./sectionProps";

export interface BackgroundSectionProps extends SectionProps {
  onApply: (patch: Partial<StyleConfig>) => void;
}

/** Applies a chosen image file; the same file may be chosen again at once. */
export function pickImageFile(
  event: ChangeEvent<HTMLInputElement>,
  onApply: (patch: Partial<StyleConfig>) => void,
) {
  const input = event.target;
  const file = input.files?.[0];
  if (file) {
    const url = URL.createObjectURL(file);
    // The cache lets a saved project find the image again; the background works without it.
    cacheMediaFile(file).catch(() => undefined);
    onApply({ bgType: "image", bgImage: url, bgImageName: file.name });
  }
  input.value = "";
}

export function BackgroundSection({ styleConfig, onStyleChange, onApply }: BackgroundSectionProps) {
  const { t } = useLanguage();
  // Read here rather than passed down, so that a track's addition renders this section and not the whole pane.
  const mediaType = useProjectSelector((view) => view.mediaType);
  const fileInput = useRef<HTMLInputElement>(null);
  const kinds: { value: BgType; label: string }[] = [
    { value: "color", label: t("styleConfigurator.bgSolidColor") },
    ...(mediaType === "video"
      ? [{ value: "video" as const, label: t("styleConfigurator.bgOriginalVideo") }]
      : []),
    { value: "image", label: t("styleConfigurator.bgCustomImage") },
    { value: "visuals", label: t("styleConfigurator.bgCelestialSpace") },
  ];
  const isSampleImage = styleConfig.bgImageName?.startsWith("sample:") ?? false;
  return (
    <div className="flex flex-col gap-2">
      <SelectField
        label={t("styleConfigurator.bgSource")}
        value={styleConfig.bgType}
        options={kinds}
        onChange={(v) => onStyleChange("bgType", v)}
      />
      {styleConfig.bgType === "color" && (
        <label className="flex items-center gap-2 text-xs text-cloud">
          <span>{t("styleConfigurator.bgColorLabel")}</span>
          <input
            type="color"
            aria-label={t("styleConfigurator.bgColorLabel")}
            value={styleConfig.bgColor}
            onChange={(event) => onStyleChange("bgColor", event.target.value)}
            className="h-7 w-10 cursor-pointer rounded border border-graphite-light bg-transparent p-0"
          />
          <span className="font-mono text-ash">{styleConfig.bgColor}</span>
        </label>
      )}
      {styleConfig.bgType === "image" && (
        <div className="flex flex-col gap-2">
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            data-testid="bg-image-input"
            onChange={(event) => pickImageFile(event, onApply)}
          />
          <button
            type="button"
            onClick={() => fileInput.current?.click()}
            className={`${inputClass} cursor-pointer text-center hover:border-neon-glow`}
          >
            {t("styleConfigurator.btnChooseImage")}
          </button>
          {styleConfig.bgImage && !isSampleImage && (
            <span className="text-xs text-neon-glow">{t("styleConfigurator.bgImageLoaded")}</span>
          )}
          <span className={labelClass}>{t("styleConfigurator.bgSampleLabel")}</span>
          <SampleBackgrounds bgImageName={styleConfig.bgImageName} onPick={onApply} />
        </div>
      )}
      {styleConfig.bgType !== "color" && (
        <Field label={t("styleConfigurator.bgBrightness")}>
          <div className="flex items-center gap-2">
            <input
              type="range"
              aria-label={t("styleConfigurator.bgBrightness")}
              min={20}
              max={100}
              step={5}
              value={styleConfig.bgBrightness}
              onChange={(event) => onStyleChange("bgBrightness", Number(event.target.value))}
              className="flex-1 accent-neon-glow"
            />
            <span className="w-10 text-right text-xs text-cloud">{styleConfig.bgBrightness}%</span>
          </div>
        </Field>
      )}
    </div>
  );
}
