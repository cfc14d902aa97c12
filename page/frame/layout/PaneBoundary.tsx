// Keeps a drawing fault inside one part of the editor: the part shows a short notice with a way to try
// again, while the other panes and the project in the store stay usable and can be saved.
import { RotateCcw, TriangleAlert } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { useLanguage } from "../i18n/LanguageProvider";

export interface PaneBoundaryProps {
  /** Names the part in the log and in the notice's `data-pane-error`. */
  name: string;
  /** "pane": the notice fills the pane; "inline": a small retry button in a row (header items). */
  look?: "pane" | "inline";
  /** Logs the fault and shows nothing (for parts the editor works without, such as the tour). */
  quiet?: boolean;
  children?: ReactNode;
}

interface PaneBoundaryState {
  failed: boolean;
}

export class PaneBoundary extends Component<PaneBoundaryProps, PaneBoundaryState> {
  state: PaneBoundaryState = { failed: false };

  static getDerivedStateFromError(): PaneBoundaryState {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`the ${this.props.name} part of the editor failed to draw:`, error, info.componentStack);
  }

  private retry = () => this.setState({ failed: false });

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    if (this.props.quiet) return null;
    return <PaneErrorNotice name={this.props.name} look={this.props.look ?? "pane"} onRetry={this.retry} />;
  }
}

function PaneErrorNotice({
  name,
  look,
  onRetry,
}: {
  name: string;
  look: "pane" | "inline";
  onRetry: () => void;
}) {
  const { t } = useLanguage();
  const message = t("common.paneError");
  if (look === "inline") {
    return (
      <button
        type="button"
        data-pane-error={name}
        title={`${message} ${t("common.paneRetry")}`}
        aria-label={`${message} ${t("common.paneRetry")}`}
        onClick={onRetry}
        className="flex cursor-pointer items-center gap-1.5 rounded border border-system-warning px-2 py-1 text-xs text-system-warning"
      >
        <TriangleAlert size={12} />
        <RotateCcw size={12} />
      </button>
    );
  }
  return (
    <div
      role="alert"
      data-pane-error={name}
      className="flex flex-1 flex-col items-center justify-center gap-3 p-4 text-center text-xs text-cloud"
    >
      <TriangleAlert size={20} className="text-system-warning" />
      <span>{message}</span>
      <button
        type="button"
        onClick={onRetry}
        className="flex cursor-pointer items-center gap-1.5 rounded border border-graphite-light px-3 py-1.5 text-whiteout hover:border-neon-glow"
      >
        <RotateCcw size={12} />
        {t("common.paneRetry")}
      </button>
    </div>
  );
}
