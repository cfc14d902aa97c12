// The timeline and the lyric line list over 300 lines of 10 syllables, for the clock-tick benchmark:
// counts React commits of both and times each clock tick's synchronous work (playhead, follow, active block);
// then records one line word by word and counts the lane's line renders per stamp.
import "../../page/styles/app.css";
import { Profiler, createRef } from "react";
import { createRoot } from "react-dom/client";
import { LyricsLineList } from "../../page/editor/lyrics/panel/LyricsLineList";
import type { LyricsLine } from "../../page/editor/lyrics/types";
import { Timeline } from "../../page/editor/timeline/Timeline";
import { LanguageProvider } from "../../page/frame/i18n/LanguageProvider";
import { useProjectStore } from "../../page/frame/store/projectStore";

const LINES = 300;
const SYLLABLES = 10;
const LINE_SEC = 3;

function benchLines(): LyricsLine[] {
  return Array.from({ length: LINES }, (_, l) => {
    const start = l * LINE_SEC + 0.5;
    const syllables = Array.from({ length: SYLLABLES }, (_, k) => ({
      id: `s${l}-${k}`,
      text: `w${k}`,
      startTime: +(start + k * 0.2).toFixed(3),
      endTime: +(start + (k + 1) * 0.2).toFixed(3),
    }));
    return {
      id: `l${l}`,
      text: syllables.map((s) => s.text).join(" "),
      syllables,
      startTime: syllables[0].startTime,
      endTime: syllables[SYLLABLES - 1].endTime,
      isVerseStart: l === 0,
    };
  });
}

let commits = 0;
const onRender = () => {
  commits++;
};

const mediaRef = createRef<HTMLVideoElement>();
useProjectStore.setState({ lines: benchLines(), currentLineIndex: 10, lyricsInput: "" });

createRoot(document.getElementById("root") as HTMLElement).render(
  <LanguageProvider>
    <Profiler id="bench" onRender={onRender}>
      <div style={{ height: 400, overflow: "auto", width: 400 }}>
        <LyricsLineList />
      </div>
      <Timeline audioRef={mediaRef} height={500} />
    </Profiler>
  </LanguageProvider>,
);

const frame = () => new Promise((done) => requestAnimationFrame(done));

// Plays from `from` for `ticks` display frames of 1/60 s; each tick's synchronous cost is what the
// clock's subscribers do inside setCurrentTime.
async function run(from: number, ticks: number) {
  const store = useProjectStore.getState();
  store.setCurrentTime(from);
  store.setIsPlaying(true);
  await frame();
  await frame();
  const before = commits;
  const tickMs: number[] = [];
  for (let i = 1; i <= ticks; i++) {
    const t0 = performance.now();
    useProjectStore.getState().setCurrentTime(from + i / 60);
    tickMs.push(performance.now() - t0);
    await frame();
  }
  const clockCommits = commits - before;
  useProjectStore.getState().setIsPlaying(false);
  await frame();
  return { tickMs, clockCommits, lines: LINES, blocks: document.querySelectorAll("[data-syl]").length };
}

// Line renders counted by the page's commit hook (timeline.html).
const laneLineRenders = () => (window as unknown as { laneLineRenders: number }).laneLineRenders;

// Records line `l` again, word by word, during playback: one press per syllable and the release that seals
// the line. Gives the lane's line renders caused by each stamp.
async function stamps(l: number) {
  const store = useProjectStore.getState();
  store.setSyncMode("word");
  store.setCurrentLineIndex(l);
  store.jumpToSyllable(l, 0);
  store.setIsRecording(true);
  store.setIsPlaying(true);
  await frame();
  await frame();
  let t = l * LINE_SEC + 0.5;
  const rendersPerStamp: number[] = [];
  const stamp = async (action: () => void) => {
    const before = laneLineRenders();
    action();
    await frame();
    await frame();
    rendersPerStamp.push(laneLineRenders() - before);
  };
  for (let k = 0; k < SYLLABLES; k++) {
    t += 0.2;
    useProjectStore.getState().setCurrentTime(t);
    await stamp(() => useProjectStore.getState().startSyllableSync(t));
  }
  t += 0.2;
  useProjectStore.getState().setCurrentTime(t);
  await stamp(() => useProjectStore.getState().endSyllableSync(t));
  useProjectStore.getState().setIsRecording(false);
  useProjectStore.getState().setIsPlaying(false);
  await frame();
  return { rendersPerStamp };
}

const exposed = window as unknown as {
  bench: typeof run;
  benchStamps: typeof stamps;
  benchReady: boolean;
};
exposed.bench = run;
exposed.benchStamps = stamps;
const ready = async () => {
  while (document.querySelectorAll("[data-syl]").length < LINES * SYLLABLES) await frame();
  // The page's title belongs to the language provider; readiness is a flag of its own.
  exposed.benchReady = true;
};
ready();
