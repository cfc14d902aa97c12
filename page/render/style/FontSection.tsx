// The lyric font: the picker, the upload button, the size and the three text toggles.
import { Upload } from "lucide-react";
import { isDesktop } from "../../frame/bridge";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectStore } from "../../frame/store/projectStore";
import { desktopOnly } from "../../frame/web/DesktopOnlyTooltip";
import { type CustomFont, DEFAULT_FONT_FAMILY, FontPicker, useCustomFonts } from "../fonts";
import { Field, inputClass, ScrubField, SectionTitle } from "./fields";
import type { SectionProps } from "./sectionProps";
import { scrubRanges } from "./styleValues";

export function FontSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const { fonts, importing, importFont, removeFont, selectFont } = useCustomFonts();

  const onSelect = (family: string) => {
    onStyleChange("fontFamily", family);
    void selectFont(family);
  };
  const onUpload = async () => {
    const font = await importFont();
    if (font) onStyleChange("fontFamily", font.family);
  };
  const onDelete = async (font: CustomFont) => {
    // A removal that the host refused leaves the style alone.
    if (!(await removeFont(font))) return;
    // The style as it is after the removal: the user may have changed the font meanwhile.
    if (useProjectStore.getState().styleConfig.fontFamily === font.family) {
      onStyleChange("fontFamily", DEFAULT_FONT_FAMILY);
    }
  };

  const toggles = (["bold", "italic", "uppercase"] as const).map((field) => (
    <button
      key={field}
      type="button"
      aria-pressed={styleConfig[field]}
      onClick={() => onStyleChange(field, !styleConfig[field])}
      className={`flex-1 rounded border px-2 py-1 text-xs ${
        styleConfig[field]
          ? "border-neon-glow bg-neon-muted/30 text-neon-glow"
          : "border-graphite-light bg-graphite-deep text-cloud hover:border-ash"
      }`}
    >
      {t(`styleConfigurator.${field}`)}
    </button>
  ));

  return (
    <div className="flex flex-col gap-2">
      <SectionTitle>{t("styleConfigurator.fontAndLayout")}</SectionTitle>
      <Field label={t("styleConfigurator.fontFamily")}>
        <FontPicker
          value={styleConfig.fontFamily}
          customFonts={fonts}
          onSelect={onSelect}
          onDelete={onDelete}
        />
      </Field>
      {desktopOnly(
        <button
          type="button"
          disabled={importing || !isDesktop()}
          onClick={onUpload}
          className={`${inputClass} flex cursor-pointer items-center justify-center gap-1.5 hover:border-neon-glow disabled:cursor-not-allowed disabled:opacity-50`}
        >
          <Upload size={13} />
          {t("styleConfigurator.uploadFont")}
        </button>,
        { placement: "bottom" },
      )}
      <ScrubField
        label={t("styleConfigurator.fontSize")}
        value={styleConfig.fontSize}
        range={scrubRanges.fontSize}
        onChange={(v) => onStyleChange("fontSize", v)}
      />
      <div className="flex gap-1.5">{toggles}</div>
    </div>
  );
}
