// MP4 or transparent output, as two pill buttons; the transparent one is locked in the web build.
import { Lock } from "lucide-react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { DesktopDownloadCta } from "../../frame/web/DesktopDownloadCta";
import { Tooltip } from "../../frame/widgets/Tooltip";

export type ExportFormat = "mp4" | "alpha";
export type FormatLockReason = "platform" | null;

export interface ExportFormatToggleProps {
  value: ExportFormat;
  onChange: (format: ExportFormat) => void;
  lockReason: FormatLockReason;
  disabled?: boolean;
}

const pill = (chosen: boolean) =>
  `flex cursor-pointer items-center gap-1.5 rounded-full px-3 py-1 text-xs font-medium ${
    chosen ? "bg-neon-glow text-blackout" : "border border-graphite-light text-cloud hover:text-whiteout"
  }`;

export function ExportFormatToggle({
  value,
  onChange,
  lockReason,
  disabled = false,
}: ExportFormatToggleProps) {
  const { t } = useLanguage();
  const alphaButton = (
    <button
      type="button"
      data-export-format="alpha"
      aria-pressed={value === "alpha"}
      disabled={lockReason !== null}
      onClick={() => onChange("alpha")}
      className={`${pill(value === "alpha")} disabled:cursor-not-allowed disabled:opacity-50`}
    >
      {lockReason && <Lock size={12} />}
      {t("export.format.alpha")}
    </button>
  );
  return (
    <div
      role="radiogroup"
      aria-disabled={disabled}
      className={`flex gap-2 ${disabled ? "pointer-events-none opacity-50" : ""}`}
    >
      <button
        type="button"
        data-export-format="mp4"
        aria-pressed={value === "mp4"}
        onClick={() => onChange("mp4")}
        className={pill(value === "mp4")}
      >
        {t("export.format.mp4")}
      </button>
      {lockReason ? (
        <Tooltip
          placement="top"
          content={
            <span className="flex flex-col gap-1">
              {t("export.format.alphaWebNote")}
              <DesktopDownloadCta />
            </span>
          }
        >
          <span className="inline-flex">{alphaButton}</span>
        </Tooltip>
      ) : (
        alphaButton
      )}
    </div>
  );
}
