// The header row across the top of the editor; each of its controls, with the dialogs it opens, keeps
// a drawing fault to itself.
import { ExportButton } from "../../export/dialog/ExportButton";
import { MediaButton } from "../../media/panel/MediaButton";
import { AccountButton } from "../account/AccountButton";
import { HeaderMenu } from "../menu/HeaderMenu";
import { BrandMark } from "./BrandMark";
import { PaneBoundary } from "./PaneBoundary";
import { UndoRedoButtons } from "./UndoRedoButtons";

export interface AppHeaderProps {
  onMediaLoaded: (file: File) => void;
}

export function AppHeader({ onMediaLoaded }: AppHeaderProps) {
  return (
    <header className="relative z-20 flex h-14 shrink-0 select-none items-center justify-between border-b border-graphite-light bg-blackout px-6">
      <div className="flex items-center gap-3">
        <BrandMark />
        <div className="mx-1 h-5 w-px bg-graphite-light" />
        <PaneBoundary name="menu" look="inline">
          <HeaderMenu />
        </PaneBoundary>
        <PaneBoundary name="undo" look="inline">
          <UndoRedoButtons />
        </PaneBoundary>
      </div>
      <div className="flex items-center gap-3">
        <PaneBoundary name="account" look="inline">
          <AccountButton />
        </PaneBoundary>
        <PaneBoundary name="media" look="inline">
          <MediaButton onMediaLoaded={onMediaLoaded} />
        </PaneBoundary>
        <PaneBoundary name="export" look="inline">
          <ExportButton />
        </PaneBoundary>
      </div>
    </header>
  );
}
