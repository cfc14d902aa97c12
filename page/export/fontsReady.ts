// Before an export draws anything: the style's custom font registered and the document's fonts loaded.

import { ensureCustomFont } from "../render/fonts/customFonts";
import { cssFontFamily } from "../render/layout";

export async function waitForLyricFonts(family: string): Promise<void> {
  await ensureCustomFont(family);
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts) return;
  // A face declared but never used yet is not loading, so "ready" alone would not wait for it.
  const face = cssFontFamily(family);
  await Promise.all([fonts.load(`40px ${face}`), fonts.load(`bold 40px ${face}`)]).catch(() => {});
  await fonts.ready;
}
