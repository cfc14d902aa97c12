// The header row across the top of the editor.
import { ExportButton } from "../../export/dialog/ExportButton";
import { MediaButton } from "../../media/panel/MediaButton";
import { AccountButton } from "../account/AccountButton";
import { HeaderMenu } from "../menu/HeaderMenu";
import { BrandMark } from "./BrandMark";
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
        <HeaderMenu />
        <UndoRedoButtons />
      </div>
      <div className="flex items-center gap-3">
        <AccountButton />
        <MediaButton onMediaLoaded={onMediaLoaded} />
        <ExportButton />
      </div>
    </header>
  );
}
