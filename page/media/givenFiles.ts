// Files the desktop shell hands the page from their paths, as the window's own file dialog would: the shell clicks a
// hidden file input of this module from a script of its own and answers the chooser that click opens with the
// paths, no dialog shown. The page's files are then read from their paths, as a file chosen in the dialog is, and
// the page carries none of their bytes. The shell knows the paths of a drop from another program and of the
// downloader's file; under WebDriver, whose session answers the page's choosers itself, it can give none.
import { type CommandArgs, invokeCommand } from "../frame/bridge";

/** The shell's answer to a command that may give the page files. */
export interface GivingAnswer {
  /** Whether the page's input was given the files. */
  given: boolean;
}

// One command at a time: the shell clicks the first input it finds.
let turn: Promise<unknown> = Promise.resolve();

// The files `input` takes next (none when its chooser ends without any), until `signal` aborts.
function nextChoice(input: HTMLInputElement, signal: AbortSignal): Promise<File[]> {
  return new Promise((resolve) => {
    input.addEventListener("change", () => resolve([...(input.files ?? [])]), { once: true, signal });
    input.addEventListener("cancel", () => resolve([]), { once: true, signal });
  });
}

async function ask<T extends GivingAnswer>(command: string, args: CommandArgs): Promise<[T, File[]]> {
  const input = document.createElement("input");
  input.type = "file";
  input.multiple = true;
  input.hidden = true;
  input.dataset.media = "given-files";
  document.body.append(input);
  const listening = new AbortController();
  const chosen = nextChoice(input, listening.signal);
  try {
    const answer = await invokeCommand<T>(command, args);
    return [answer, answer.given ? await chosen : []];
  } finally {
    listening.abort();
    input.remove();
  }
}

/** Asks the shell `command`, which may give the page files: its answer, and the files given (none when not). */
export function askForGivenFiles<T extends GivingAnswer>(
  command: string,
  args: CommandArgs = {},
): Promise<[T, File[]]> {
  const asked = turn.then(() => ask<T>(command, args));
  turn = asked.catch(() => {});
  return asked;
}
