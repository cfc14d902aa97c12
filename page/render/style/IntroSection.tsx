// The intro card: the song's title, composer and note, and how the card looks.
import { RotateCcw } from "lucide-react";
import { useId } from "react";
import type { LyricsLine, SongMeta } from "../../editor/lyrics/types";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector } from "../../frame/store/projectStore";
import { hasIntroText, introColors, introWindow } from "../intro";
import type { StyleConfig } from "../styleConfig";
import { Field, inputClass, ScrubField, SelectField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { scrubRanges, storeIntroDuration, storeIntroTitleSize } from "./styleValues";

const selectIntro = (view: {
  songMeta: SongMeta;
  updateSongMeta: (fields: Partial<SongMeta>) => void;
  lines: readonly LyricsLine[];
}) => ({ songMeta: view.songMeta, updateSongMeta: view.updateSongMeta, lines: view.lines });

function IntroColorField({
  label,
  shown,
  stored,
  onChange,
}: {
  label: string;
  shown: string;
  stored: string;
  onChange: (value: string) => void;
}) {
  const { t } = useLanguage();
  // The label names the colour input alone: the reset button beside it is no part of it.
  const inputId = useId();
  return (
    <div className="flex items-center justify-between gap-2 text-xs text-cloud">
      <label htmlFor={inputId}>{label}</label>
      <span className="flex items-center gap-1">
        {stored !== "" && (
          <button
            type="button"
            title={t("styleConfigurator.intro.resetInherit")}
            aria-label={t("styleConfigurator.intro.resetInherit")}
            onClick={() => onChange("")}
            className="rounded border-0 bg-transparent p-0.5 text-ash hover:text-neon-glow"
          >
            <RotateCcw size={13} />
          </button>
        )}
        <input
          id={inputId}
          type="color"
          aria-label={label}
          value={shown}
          onChange={(event) => onChange(event.target.value)}
          className="h-7 w-10 cursor-pointer rounded border border-graphite-light bg-transparent p-0"
        />
      </span>
    </div>
  );
}

export function IntroSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const k = (key: string) => t(`styleConfigurator.intro.${key}`);
  const { songMeta, updateSongMeta, lines } = useProjectSelector(selectIntro);
  const colors = introColors(styleConfig as StyleConfig);
  const clipped =
    styleConfig.introStyle !== "none" &&
    styleConfig.introDuration > 0 &&
    hasIntroText(songMeta) &&
    introWindow(lines, styleConfig) === null;

  return (
    <div className="flex flex-col gap-2">
      {(["title", "composer", "note"] as const).map((field) => (
        <Field key={field} label={k(field)}>
          <input
            type="text"
            aria-label={k(field)}
            value={songMeta[field] ?? ""}
            placeholder={k(`${field}Placeholder`)}
            onChange={(event) => updateSongMeta({ [field]: event.target.value })}
            className={inputClass}
          />
        </Field>
      ))}
      <SelectField
        label={k("style")}
        value={styleConfig.introStyle}
        options={[
          { value: "none", label: k("styleNone") },
          { value: "center", label: k("styleCenter") },
        ]}
        onChange={(v) => onStyleChange("introStyle", v)}
      />
      <div className="grid grid-cols-2 gap-2">
        <ScrubField
          label={k("duration")}
          value={styleConfig.introDuration}
          range={scrubRanges.introDuration}
          onChange={(v) => onStyleChange("introDuration", storeIntroDuration(v))}
        />
        <ScrubField
          label={k("titleSize")}
          value={styleConfig.introTitleSize}
          range={scrubRanges.introTitleSize}
          onChange={(v) => onStyleChange("introTitleSize", storeIntroTitleSize(v))}
        />
      </div>
      <IntroColorField
        label={k("titleColor")}
        shown={colors.title}
        stored={styleConfig.introTitleColor}
        onChange={(v) => onStyleChange("introTitleColor", v)}
      />
      <IntroColorField
        label={k("subColor")}
        shown={colors.sub}
        stored={styleConfig.introSubColor}
        onChange={(v) => onStyleChange("introSubColor", v)}
      />
      <Field label={k("bgColor")}>
        <div className="flex items-center gap-2">
          <input
            type="color"
            aria-label={k("bgColor")}
            value={styleConfig.introBgColor}
            onChange={(event) => onStyleChange("introBgColor", event.target.value)}
            className="h-7 w-10 cursor-pointer rounded border border-graphite-light bg-transparent p-0"
          />
          <input
            type="range"
            aria-label={`${k("bgColor")} %`}
            min={0}
            max={100}
            step={1}
            value={styleConfig.introBgOpacity}
            onChange={(event) => onStyleChange("introBgOpacity", Number(event.target.value))}
            className="flex-1 accent-neon-glow"
          />
          <span className="w-10 text-right text-xs text-cloud">{styleConfig.introBgOpacity}%</span>
        </div>
      </Field>
      {clipped && <p className="m-0 text-[11px] text-system-warning">{k("windowClippedHint")}</p>}
    </div>
  );
}
