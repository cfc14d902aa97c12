// Files dropped on the desktop window from another program (a file manager). The window's engine gives the page
// none of their bytes: a page could otherwise name any file in a drag of its own and read it. The shell noted the
// paths of the drop, and gives the page files of them (see givenFiles.ts). Where it could not, the page has the
// shell copy each file it takes, which a worker reads in as it does a download's.
import { showToast } from "../frame/widgets/toast";
import { askForGivenFiles, type GivingAnswer } from "./givenFiles";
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
interface Drop extends GivingAnswer {
  files: DroppedFile[];
}

/**
 * The files of the drop the window has just seen that the import takes (`pickMediaFiles`); none when the drop came
 * from the page itself. A file that cannot be read is left out and the user told.
 */
export async function takeDroppedFiles(): Promise<File[]> {
  const [drop, given] = await askForGivenFiles<Drop>("plugin:media|dropped");
  if (drop.given) return pickMediaFiles(given);
  const files: File[] = [];
  for (const described of pickMediaFiles(drop.files)) {
    try {
      files.push(await readDroppedFile(described));
    } catch (error) {
      console.error(`the dropped file ${described.name} could not be read: ${String(error)}`);
      showToast("error", UNPLAYABLE_KEY, (t) => `${described.name}: ${t("mediaSelector.cannotPlayNetwork")}`);
    }
  }
  return files;
}
