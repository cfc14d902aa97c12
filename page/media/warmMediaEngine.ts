// The window's engine builds its media framework's codec tables the first time the page asks it anything about
// media: about a second of the page's own thread on a two-core machine. Left to the first song, that second came
// while the song loaded, typed keys waited behind it, and a click on Confirm overtook them. Asked once before the
// editor is shown, the page pays it while it is still black.
import { isDesktop } from "../frame/bridge";

export function warmMediaEngine(): void {
  if (isDesktop()) document.createElement("audio").canPlayType('audio/mp4; codecs="mp4a.40.2"');
}
