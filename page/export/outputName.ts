// Output file names: cleaning the user's base name, numbering it until free, joining folder and name.
import { invokeCommand } from "../frame/bridge";

const DEFAULT_BASE = "KaraokeVideo";
const MAX_NAME_TRIES = 1000;

// Windows opens these names as devices whatever the extension, so a file can never be saved under them.
const DEVICE_NAME = /^(con|prn|aux|nul|conin\$|conout\$|com[0-9¹²³]|lpt[0-9¹²³])$/i;

export function sanitizeExportName(name: string): string {
  // biome-ignore lint/suspicious/noControlCharactersInRegex: control characters are what is removed
  let clean = name.replace(/[<>:"/\\|?*\u0000-\u001f]/g, "").trim();
  clean = clean.replace(/[. ]+$/, "");
  if (clean === "") return DEFAULT_BASE;
  const dot = clean.indexOf(".");
  const stem = dot < 0 ? clean : clean.slice(0, dot);
  if (DEVICE_NAME.test(stem.trimEnd())) {
    const end = stem.trimEnd().length;
    clean = `${clean.slice(0, end)}_${clean.slice(end)}`;
  }
  return clean;
}

export function exportFileName(base: string, alpha: boolean, counter?: number): string {
  const suffix = counter ? ` (${counter})` : "";
  return `${sanitizeExportName(base)}${suffix}.${alpha ? "mov" : "mp4"}`;
}

/** The first name in `folder` that the host reports as free: base, then base (1), base (2), ... */
export async function freeOutputPath(folder: string, base: string, alpha: boolean): Promise<string> {
  for (let n = 0; n < MAX_NAME_TRIES; n++) {
    const path = joinPath(folder, exportFileName(base, alpha, n));
    if (!(await invokeCommand<boolean>("path_exists", { path }))) return path;
  }
  throw new Error(`No free export filename found for "${base}" after ${MAX_NAME_TRIES} attempts`);
}

const downloadedNames = new Set<string>();

/** Web build: a name not yet downloaded from this page. */
export function webExportFileName(base: string, alpha: boolean): string {
  let n = 0;
  while (downloadedNames.has(exportFileName(base, alpha, n))) n++;
  return exportFileName(base, alpha, n);
}

export function rememberWebExportName(name: string): void {
  downloadedNames.add(name);
}

export function dirnameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? "" : path.slice(0, cut);
}

export function joinPath(folder: string, name: string): string {
  if (folder === "") return name;
  const sep = folder.includes("\\") ? "\\" : "/";
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}
