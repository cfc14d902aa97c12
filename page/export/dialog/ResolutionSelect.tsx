// The output resolution drop-down.
import { useId } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import type { ExportResolution } from "../frameSize";

export const RESOLUTION_CHOICES: readonly ExportResolution[] = ["auto", "full-hd", "2k", "4k"];

export interface ResolutionSelectProps {
  value: ExportResolution;
  onChange: (value: ExportResolution) => void;
  disabled?: boolean;
}

export function ResolutionSelect({ value, onChange, disabled = false }: ResolutionSelectProps) {
  const { t } = useLanguage();
  const id = useId();
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-[11px] text-ash">
        {t("videoExport.resolutionLabel")}
      </label>
      <select
        id={id}
        data-export="resolution"
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value as ExportResolution)}
        className="rounded border border-graphite-light bg-blackout px-2 py-1 text-xs text-whiteout disabled:opacity-50"
      >
        {RESOLUTION_CHOICES.map((key) => (
          <option key={key} value={key}>
            {t(`videoExport.resolution.${key}`)}
          </option>
        ))}
      </select>
      {(value === "2k" || value === "4k") && (
        <p className="text-[11px] text-ash">{t("videoExport.highResolutionNote")}</p>
      )}
    </div>
  );
}
