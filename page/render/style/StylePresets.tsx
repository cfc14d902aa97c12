// The palette presets: set tabs over a grid of the shown set's palettes.
import { useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import {
  matchPalette,
  type Palette,
  type PaletteSetId,
  paletteSetOf,
  paletteSets,
  paletteToStyle,
} from "../palettes";
import type { StyleConfig } from "../styleConfig";
import { labelClass } from "./fields";
import { parseRgba } from "./styleValues";

export function PresetSetTabs({
  shown,
  onShow,
}: {
  shown: PaletteSetId;
  onShow: (id: PaletteSetId) => void;
}) {
  const { t } = useLanguage();
  return (
    <div className="flex flex-wrap gap-1">
      {paletteSets.map((set) => (
        <button
          key={set.id}
          type="button"
          aria-pressed={set.id === shown}
          onClick={() => onShow(set.id)}
          className={`rounded-full border px-2.5 py-0.5 text-[11px] ${
            set.id === shown
              ? "border-neon-glow bg-neon-muted/30 text-neon-glow"
              : "border-graphite-light text-cloud hover:border-ash"
          }`}
        >
          {t(set.labelKey)}
        </button>
      ))}
    </div>
  );
}

function Chip({ color }: { color: string }) {
  return <span className="h-3 w-3 rounded-full border border-graphite-light" style={{ background: color }} />;
}

function PaletteButton({
  palette,
  chosen,
  onApply,
}: {
  palette: Palette;
  chosen: boolean;
  onApply: (patch: Partial<StyleConfig>) => void;
}) {
  const { t } = useLanguage();
  const applied = paletteToStyle(palette);
  const chips = [
    palette.colors.fillColor,
    applied.idleStrokeColor,
    palette.colors.activeColor,
    applied.strokeColor,
    parseRgba(applied.shadowColor ?? "").hex,
  ];
  const name = t(palette.nameKey);
  return (
    <button
      type="button"
      title={name}
      aria-pressed={chosen}
      onClick={() => onApply(applied)}
      className={`flex flex-col items-center gap-1 rounded border p-1.5 ${
        chosen
          ? "border-neon-glow bg-neon-muted/30"
          : "border-graphite-light bg-graphite-deep hover:border-ash"
      }`}
    >
      <span className="flex gap-0.5">
        {chips.map((color, i) => (
          // The five chips have a fixed order, so the position is their identity.
          <Chip key={i} color={color ?? "transparent"} />
        ))}
      </span>
      <span className="w-full truncate text-center text-[10px] text-cloud">{name}</span>
    </button>
  );
}

export function StylePresets({
  styleConfig,
  onApplyPreset,
}: {
  styleConfig: StyleConfig;
  onApplyPreset: (patch: Partial<StyleConfig>) => void;
}) {
  const { t } = useLanguage();
  // Chosen once from the style when the panel mounts; afterwards only the set tabs change it.
  const [shown, setShown] = useState<PaletteSetId>(() => paletteSetOf(styleConfig));
  const set = paletteSets.find((s) => s.id === shown) ?? paletteSets[0];
  const matched = matchPalette(styleConfig, set.palettes);
  return (
    <div className="flex flex-col gap-2">
      <span className={labelClass}>{t("styleConfigurator.presets")}</span>
      <PresetSetTabs shown={shown} onShow={setShown} />
      <div className="grid grid-cols-3 gap-1.5">
        {set.palettes.map((palette) => (
          <PaletteButton
            key={palette.nameKey}
            palette={palette}
            chosen={palette === matched}
            onApply={onApplyPreset}
          />
        ))}
      </div>
    </div>
  );
}
