// The window's engine builds its media framework's codec tables the first time the page asks it anything about
// media: about a second of the page's own thread on a two-core machine. Left to the first song, that second came
// while the song loaded, typed keys waited behind it, and a click on Confirm overtook them. Asked once before the
// editor is shown, the page pays it while it is still black.
// Its first playback pipeline costs the page's thread too: the framework loads its demuxing, decoding and sound
// plugins, and the sound output is looked for, trying each kind in turn (where a machine has no sound server, every
// one of them). A muted element loads a twentieth of a second of silence as the program starts, so that the
// first song's element finds all of that loaded: on two CPUs the longest frame gap while a song is added fell from
// about 250 to 190 ms. The element is a video element, as the song's own is even for a song without picture: its
// pipeline also loads the picture's side (the framework's GL elements), which an audio element's never did, and
// which otherwise came in the frame that first draws the song's track (that frame 20-30 ms shorter).
import { isDesktop } from "../frame/bridge";
import { encodeWav } from "./wavFile";

// A twentieth of a second at 48 kHz.
const SILENT_FRAMES = 2400;

// The element until it is done with: it must not be collected before its pipeline is built.
const warming = new Set<HTMLMediaElement>();

export function warmMediaEngine(): void {
  if (!isDesktop()) return;
  document.createElement("audio").canPlayType('audio/mp4; codecs="mp4a.40.2"');
  const silence = new Float32Array(SILENT_FRAMES);
  const wav = encodeWav({
    numberOfChannels: 1,
    sampleRate: 48000,
    length: SILENT_FRAMES,
    getChannelData: () => silence,
  });
  const url = URL.createObjectURL(new Blob([wav], { type: "audio/wav" }));
  const element = document.createElement("video");
  warming.add(element);
  element.muted = true;
  element.preload = "auto";
  // Until it is done the element holds back the document's load event: one whose pipeline never gets ready is
  // let go of after a few seconds.
  const done = () => {
    if (!warming.delete(element)) return;
    clearTimeout(giveUp);
    element.removeAttribute("src");
    element.load();
    URL.revokeObjectURL(url);
  };
  element.addEventListener("canplay", done, { once: true });
  element.addEventListener("error", done, { once: true });
  const giveUp = setTimeout(done, 5000);
  element.src = url;
}
