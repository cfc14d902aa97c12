// The header menu's project entries: save the project to a file, load one back.
import { FolderOpen, LoaderCircle, Save } from "lucide-react";
import { type ChangeEvent, useRef } from "react";
import { useLanguage } from "../../frame/i18n/LanguageProvider";
import { saveTextFile } from "../../frame/saveTextFile";
import { showToast } from "../../frame/widgets/toast";
import { INVALID_STRUCTURE, loadProject, serializeProject } from "./projectFile";
import { isProjectLoading, useProjectLoading, whileProjectLoads } from "./projectLoading";

export interface ProjectMenuItemsProps {
  /** Closes the menu. */
  onDone: () => void;
}

export const PROJECT_FILE_NAME = "mirolune_project.json";

const itemClass =
  "flex w-full cursor-pointer items-center gap-2.5 px-3 py-2 text-left text-xs text-cloud hover:bg-graphite-light hover:text-whiteout disabled:cursor-wait disabled:opacity-60";

// The host refuses with a plain text; the page's own failures are errors.
const failureText = (error: unknown) =>
  typeof error === "string" ? error : error instanceof Error ? error.message : "";

/** Saves the project; a refused dialog or write (no access, disk full) is shown with the host's text. */
export async function saveProjectFile(dialogTitle: string): Promise<void> {
  try {
    const answer = await saveTextFile({
      contents: serializeProject(),
      defaultName: PROJECT_FILE_NAME,
      filters: [{ name: "MiroLune Project", extensions: ["json"] }],
      dialogTitle,
      mimeType: "application/json",
    });
    if (answer === "saved") showToast("success", "project.saveSuccess");
  } catch (error) {
    console.error(error);
    showToast("error", "project.saveError", failureText(error));
  }
}

/**
 * Loads a chosen project file and tells the user how it went. The loading flag is up from the call on, so
 * that no export starts on media that the load is about to replace.
 */
export function loadProjectFile(file: File): Promise<void> {
  return whileProjectLoads(() => readAndLoad(file));
}

async function readAndLoad(file: File): Promise<void> {
  let text: string;
  try {
    text = await file.text();
  } catch (error) {
    console.error(error);
    showToast("error", "project.readError");
    return;
  }
  try {
    const { missingMedia } = await loadProject(text);
    if (missingMedia.length > 0) showToast("info", "project.loadPartial", missingMedia.join(", "));
    else showToast("success", "project.loadSuccess");
  } catch (error) {
    console.error(error);
    const invalid = error instanceof Error && error.message === INVALID_STRUCTURE;
    showToast("error", invalid ? "project.invalidJson" : "project.readError");
  }
}

export function ProjectMenuItems({ onDone }: ProjectMenuItemsProps) {
  const { t } = useLanguage();
  const inputRef = useRef<HTMLInputElement>(null);
  // Kept outside the entries, which close with the menu while the load goes on.
  const loading = useProjectLoading((s) => s.loading);

  const save = () => {
    onDone();
    void saveProjectFile(t("export.saveDialogTitle"));
  };

  const onChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const file = input.files?.[0];
    input.value = "";
    if (!file || isProjectLoading()) return;
    onDone();
    await loadProjectFile(file);
  };

  return (
    <>
      <button type="button" role="menuitem" data-project="save" className={itemClass} onClick={save}>
        <Save size={14} />
        {t("project.btnSave")}
      </button>
      <button
        type="button"
        role="menuitem"
        data-project="load"
        className={itemClass}
        disabled={loading}
        onClick={() => {
          if (!loading) inputRef.current?.click();
        }}
      >
        {loading ? <LoaderCircle size={14} className="animate-spin" /> : <FolderOpen size={14} />}
        {t("project.btnLoad")}
      </button>
      <input
        ref={inputRef}
        type="file"
        accept=".json"
        className="hidden"
        data-project="file-input"
        onChange={onChosen}
      />
    </>
  );
}
