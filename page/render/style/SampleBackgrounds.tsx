// The twelve built-in backgrounds as thumbnails.
import type { StyleConfig } from "../styleConfig";
import { sampleBackgrounds } from "../styleConfig";

export function SampleBackgrounds({
  bgImageName,
  onPick,
}: {
  bgImageName: string | null;
  onPick: (patch: Partial<StyleConfig>) => void;
}) {
  const chosenId = bgImageName?.startsWith("sample:") ? bgImageName.slice("sample:".length) : null;
  return (
    <div className="grid grid-cols-4 gap-1.5">
      {sampleBackgrounds.map((sample) => {
        const chosen = sample.id === chosenId;
        return (
          <button
            key={sample.id}
            type="button"
            aria-label={sample.id}
            aria-pressed={chosen}
            onClick={() =>
              onPick({ bgType: "image", bgImage: sample.url, bgImageName: `sample:${sample.id}` })
            }
            className={`aspect-square overflow-hidden rounded border-2 p-0 ${
              chosen ? "border-neon-glow" : "border-transparent hover:border-ash"
            }`}
          >
            <img src={sample.url} alt="" loading="lazy" className="h-full w-full object-cover" />
          </button>
        );
      })}
    </div>
  );
}
