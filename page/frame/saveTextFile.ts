// Saving a text file: a save dialog and the host's file writer on the desktop, a download on the web.
import { downloadText } from "../export/downloadText";
import { useExportStore } from "../export/exportStore";
import { dirnameOf, joinPath } from "../export/outputName";
import { type DialogFilter, invokeCommand, isDesktop, saveFileDialog } from "./bridge";

export interface SaveTextFileOptions {
  contents: string;
  defaultName: string;
  /** The file types offered, the first one selected. */
  filters: DialogFilter[];
  dialogTitle: string;
  mimeType: string;
}

/** "cancelled" when the user closed the dialog; a failure of the dialog or of the write is thrown as is. */
export async function saveTextFile(options: SaveTextFileOptions): Promise<"saved" | "cancelled"> {
  const { contents, defaultName, filters, dialogTitle, mimeType } = options;
  if (!isDesktop()) {
    // a download cannot be seen to be cancelled
    downloadText(contents, defaultName, mimeType);
    return "saved";
  }
  const folder = useExportStore.getState().outputDir ?? "";
  const path = await saveFileDialog({
    title: dialogTitle,
    defaultPath: joinPath(folder, defaultName),
    filters,
  });
  if (!path) return "cancelled";
  await invokeCommand("write_text_file", { path, contents });
  useExportStore.getState().setOutputDir(dirnameOf(path));
  return "saved";
}
