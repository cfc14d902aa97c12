// Files dropped on the desktop window from another program (a file manager). The window's engine gives the page
// none of their bytes: a page could otherwise name any file in a drag of its own and read it. The shell noted the
// paths of the drop, and hands them to the page's input for a drop's files as the engine's own file dialog would:
// the page's files are then read from their paths, as a file chosen in the dialog is. Where the input did not take
// them, the page has the shell copy each file it takes, which a worker reads in as it does a download's.
import { invokeCommand } from "../frame/bridge";
import { showToast } from "../frame/widgets/toast";
import { pickMediaFiles } from "./panel/importRules";
import { copyChosenFile, readShellCopy, releaseShellCopy } from "./playbackAddress";
import { UNPLAYABLE_KEY } from "./unplayable";

/** A dropped file as the shell describes it. */
export interface DroppedFile {
  name: string;
  size: number;
  /** Milliseconds since 1970. */
  lastModified: number;
  /** Guessed from the name, as the desktop does. */
  type: string;
}

async function readDroppedFile(dropped: DroppedFile): Promise<File> {
  const { name, type, lastModified } = dropped;
  const address = await copyChosenFile(dropped);
  if (address === null) throw new Error("the file changed or went before it could be read");
  try {
    return await readShellCopy(address, name, { type, lastModified });
  } catch (error) {
    releaseShellCopy(address);
    throw error;
  }
}

/** What the shell answers of the drop it saw last. */
interface Drop {
  files: DroppedFile[];
  /** Whether the input for a drop's files was given them. */
  given: boolean;
}

// The files `input` takes next (none when its chooser ends without any), until `signal` aborts.
function nextChoice(input: HTMLInputElement, signal: AbortSignal): Promise<File[]> {
  return new Promise((resolve) => {
    const take = () => {
      const files = [...(input.files ?? [])];
      input.value = "";
      resolve(files);
    };
    input.addEventListener("change", take, { once: true, signal });
    input.addEventListener("cancel", () => resolve([]), { once: true, signal });
  });
}

/**
 * The files of the drop the window has just seen that the import takes (`pickMediaFiles`); none when the drop came
 * from the page itself. `input` is the page's input for a drop's files (its `data-media` is "dropped-files"). A file
 * that cannot be read is left out and the user told.
 */
export async function takeDroppedFiles(input: HTMLInputElement | null): Promise<File[]> {
  const listening = new AbortController();
  const chosen = input ? nextChoice(input, listening.signal) : null;
  try {
    const drop = await invokeCommand<Drop>("plugin:media|dropped");
    if (drop.given && chosen) return pickMediaFiles(await chosen);
    const files: File[] = [];
    for (const described of pickMediaFiles(drop.files)) {
      try {
        files.push(await readDroppedFile(described));
      } catch (error) {
        console.error(`the dropped file ${described.name} could not be read: ${String(error)}`);
        showToast(
          "error",
          UNPLAYABLE_KEY,
          (t) => `${described.name}: ${t("mediaSelector.cannotPlayNetwork")}`,
        );
      }
    }
    return files;
  } finally {
    listening.abort();
  }
}
