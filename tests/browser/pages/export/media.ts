// The export's background media helpers and its audio mixdown, handed to the browser test.
import { mixdownTracks } from "../../../../page/export/stream/audioMix";
import * as media from "../../../../page/export/stream/backgroundMedia";

// The colour at the middle of a decoded frame.
function middle(canvas: HTMLCanvasElement | OffscreenCanvas): number[] {
  const ctx = canvas.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
  return Array.from(ctx.getImageData(canvas.width >> 1, canvas.height >> 1, 1, 1).data.slice(0, 3));
}

// Counts the sounds the page decodes itself (Web Audio makes their buffers on the page's thread).
let pageDecodes = 0;
const decode = BaseAudioContext.prototype.decodeAudioData;
BaseAudioContext.prototype.decodeAudioData = function (this: BaseAudioContext, ...args) {
  pageDecodes++;
  return decode.apply(this, args);
};

declare global {
  interface Window {
    media: typeof media;
    mixdownTracks: typeof mixdownTracks;
    middle: typeof middle;
    pageDecodes: () => number;
  }
}
window.media = media;
window.mixdownTracks = mixdownTracks;
window.middle = middle;
window.pageDecodes = () => pageDecodes;
