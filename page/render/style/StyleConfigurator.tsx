// The style pane: every field of the style record and the intro card's metadata, in four tabs.
import { Film, Sparkles, Type, Wand2 } from "lucide-react";
import { type ReactNode, useCallback, useState } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { useProjectSelector } from "../../frame/store/projectStore";
import type { StyleConfig, StylePatch } from "../styleConfig";
import { AspectSection } from "./AspectSection";
import { BackgroundSection } from "./BackgroundSection";
import { ColorsSection } from "./ColorsSection";
import { DisplayModeSection } from "./DisplayModeSection";
import { BilingualSection, CountdownSection, EffectsSection, SweepFeatherControl } from "./EffectsSections";
import { FontSection } from "./FontSection";
import { IntroSection } from "./IntroSection";
import { StylePresets } from "./StylePresets";
import type { StyleChange } from "./sectionProps";

export type StyleTab = "basic" | "text" | "effects" | "intro";

const tabs: readonly { id: StyleTab; icon: ReactNode }[] = [
  { id: "basic", icon: <Film size={14} /> },
  { id: "text", icon: <Type size={14} /> },
  { id: "effects", icon: <Wand2 size={14} /> },
  { id: "intro", icon: <Sparkles size={14} /> },
];

export function StyleTabs({ tab, onTab }: { tab: StyleTab; onTab: (tab: StyleTab) => void }) {
  const { t } = useLanguage();
  return (
    <div
      role="tablist"
      className="grid gap-1"
      style={{ gridTemplateColumns: "repeat(auto-fit, minmax(72px, 1fr))" }}
    >
      {tabs.map(({ id, icon }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={tab === id}
          onClick={() => onTab(id)}
          className={`flex items-center justify-center gap-1.5 rounded border px-2 py-1.5 text-xs ${
            tab === id
              ? "border-neon-glow bg-neon-muted/30 text-neon-glow"
              : "border-graphite-light bg-graphite-deep text-cloud hover:border-ash"
          }`}
        >
          {icon}
          {t(`styleConfigurator.tabs.${id}`)}
        </button>
      ))}
    </div>
  );
}

const selectStyle = (view: { styleConfig: StyleConfig; updateStyleConfig: (patch: StylePatch) => void }) => ({
  styleConfig: view.styleConfig,
  updateStyleConfig: view.updateStyleConfig,
});

export function StyleConfigurator() {
  const [tab, setTab] = useState<StyleTab>("basic");
  const { styleConfig, updateStyleConfig } = useProjectSelector(selectStyle);
  const onStyleChange = useCallback<StyleChange>(
    (field, value) => updateStyleConfig({ [field]: value }),
    [updateStyleConfig],
  );
  const props = { styleConfig, onStyleChange };

  // Every tab stays mounted so that it keeps its inner state (such as the shown preset set) while hidden.
  const body = (id: StyleTab, children: ReactNode) => (
    <div role="tabpanel" data-style-tab={id} hidden={tab !== id} className="flex flex-col gap-5">
      {children}
    </div>
  );

  return (
    <div className="flex flex-col gap-4">
      <StyleTabs tab={tab} onTab={setTab} />
      {body(
        "basic",
        <>
          <AspectSection {...props} />
          <BackgroundSection {...props} onApply={updateStyleConfig} />
          <DisplayModeSection {...props} />
        </>,
      )}
      {body(
        "text",
        <>
          <FontSection {...props} />
          <StylePresets styleConfig={styleConfig} onApplyPreset={updateStyleConfig} />
          <ColorsSection {...props} />
        </>,
      )}
      {body(
        "effects",
        <>
          <EffectsSection {...props} />
          <SweepFeatherControl {...props} />
          <CountdownSection {...props} />
          <BilingualSection {...props} />
        </>,
      )}
      {body("intro", <IntroSection {...props} />)}
    </div>
  );
}
