// A song with lyrics, the master media element, the sync controller and its controls, for the
// keyboard-sync browser test. The song is a tone rendered here as a WAV file.
import { createRef } from "react";
import { createRoot } from "react-dom/client";
import { runUndo } from "../../../../page/editor/lyrics/undoRedo";
import { SyncOverlay } from "../../../../page/editor/sync/SyncOverlay";
import { TransportBar } from "../../../../page/editor/sync/TransportBar";
import { useSyncController } from "../../../../page/editor/sync/useSyncController";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import { MasterMedia } from "../../../../page/media/clock/MasterMedia";
import { masterOffset } from "../../../../page/media/clock/masterClock";
import { monoWav } from "../wav";

// A 440 Hz tone at a quarter of full scale.
function toneWav(seconds: number, sampleRate = 22050): File {
  return monoWav(seconds, sampleRate, (i) => Math.sin((2 * Math.PI * 440 * i) / sampleRate) * 8000, 1);
}

// The master element, shared by the harness and the press-clock listener.
const mediaRef = createRef<HTMLVideoElement>();

// The element's own clock at each handled Space press; this listener is added before the controller's.
const pressClock: number[] = [];
window.addEventListener(
  "keydown",
  (event) => {
    const element = mediaRef.current;
    if (event.code === "Space" && !event.repeat && element) {
      pressClock.push(element.currentTime + masterOffset(useProjectStore.getState()));
    }
  },
  true,
);

// Display frame intervals while recording.
const frameIntervals: number[] = [];
let lastFrame = 0;
const measure = (now: number) => {
  if (lastFrame > 0 && useProjectStore.getState().isRecording) frameIntervals.push(now - lastFrame);
  lastFrame = now;
  requestAnimationFrame(measure);
};
requestAnimationFrame(measure);

function Harness() {
  const duration = useProjectStore((s) => s.duration);
  const sync = useSyncController(mediaRef, duration);
  return (
    <div style={{ position: "relative", width: 640, height: 360 }}>
      <MasterMedia mediaRef={mediaRef} />
      <SyncOverlay
        isRecording={sync.isRecording}
        isSyncComplete={sync.isSyncComplete}
        currentLine={sync.currentLine}
        nextLineText={sync.nextLineText}
        syncMode={sync.syncMode}
      />
      <div style={{ position: "absolute", bottom: -60 }}>
        <TransportBar
          isPlaying={sync.isPlaying}
          isRecording={sync.isRecording}
          mediaUrl={sync.mediaUrl}
          canPlay={duration > 0}
          syncMode={sync.syncMode}
          onTogglePlay={sync.handleTogglePlay}
          onToggleRecord={sync.handleToggleRecord}
          onSyncModeChange={sync.setSyncMode}
        />
      </div>
    </div>
  );
}

async function start() {
  const store = useProjectStore.getState();
  await store.addTrack(toneWav(8));
  store.setLyricsInput("one two three four\nthe next line");
  const root = document.getElementById("root");
  if (root) {
    createRoot(root).render(
      <LanguageProvider>
        <Harness />
      </LanguageProvider>,
    );
  }
  Object.assign(window, {
    harness: { store: useProjectStore, runUndo, pressClock, frameIntervals },
    harnessReady: true,
  });
}

void start();
