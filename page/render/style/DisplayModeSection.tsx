// How the lyrics are laid out: mode, alignment, positions, row spacing and the scroll window.
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import type { Alignment, LayoutMode } from "../styleConfig";
import { labelClass, PositionPair, ScrubField, SelectField } from "./fields";
import type { SectionProps } from "./sectionProps";
import { scrubRanges, storeVisibleLines } from "./styleValues";

export function DisplayModeSection({ styleConfig, onStyleChange }: SectionProps) {
  const { t } = useLanguage();
  const k = (key: string) => t(`styleConfigurator.${key}`);
  const modes: { value: LayoutMode; label: string }[] = [
    { value: "one-row", label: k("modeOneRow") },
    { value: "two-rows", label: k("modeTwoRows") },
    { value: "multi-rows", label: k("modeMultiRows") },
    { value: "scroll", label: k("modeScroll") },
  ];
  const alignments: { value: Alignment; label: string }[] = [
    { value: "left", label: k("alignLeft") },
    { value: "center", label: k("alignCenter") },
    { value: "right", label: k("alignRight") },
    { value: "split", label: k("alignSplit") },
  ];
  const mode = styleConfig.layoutMode;
  return (
    <div className="flex flex-col gap-2">
      <span className={labelClass}>{k("displayMode")}</span>
      <div className="grid grid-cols-2 gap-2">
        <SelectField value={mode} options={modes} onChange={(v) => onStyleChange("layoutMode", v)} />
        <SelectField
          value={styleConfig.alignment}
          options={alignments}
          onChange={(v) => onStyleChange("alignment", v)}
        />
      </div>
      {mode === "two-rows" ? (
        <>
          <PositionPair
            label={k("row1")}
            x={styleConfig.row1OffsetX}
            y={styleConfig.row1OffsetY}
            onX={(v) => onStyleChange("row1OffsetX", v)}
            onY={(v) => onStyleChange("row1OffsetY", v)}
          />
          <PositionPair
            label={k("row2")}
            x={styleConfig.row2OffsetX}
            y={styleConfig.row2OffsetY}
            onX={(v) => onStyleChange("row2OffsetX", v)}
            onY={(v) => onStyleChange("row2OffsetY", v)}
          />
        </>
      ) : (
        <PositionPair
          label={k("groupPosition")}
          x={styleConfig.positionX}
          y={styleConfig.positionY}
          onX={(v) => onStyleChange("positionX", v)}
          onY={(v) => onStyleChange("positionY", v)}
        />
      )}
      {mode !== "one-row" && (
        <ScrubField
          label={k("rowSpacing")}
          value={styleConfig.rowSpacing}
          range={scrubRanges.rowSpacing}
          onChange={(v) => onStyleChange("rowSpacing", v)}
        />
      )}
      {mode === "scroll" && (
        <ScrubField
          label={k("scrollVisibleLines")}
          value={styleConfig.scrollVisibleLines}
          range={scrubRanges.scrollVisibleLines}
          onChange={(v) => onStyleChange("scrollVisibleLines", storeVisibleLines(v))}
        />
      )}
    </div>
  );
}
