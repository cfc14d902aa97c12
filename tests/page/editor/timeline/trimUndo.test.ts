// Undo and redo of a trim give back the trimmed track's trim fields only: tracks added or removed since,
// volume, mute, the waveform and the analysing flag stay as they are now.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { runRedo, runUndo } from "../../../../page/editor/lyrics/undoRedo";
import { useProjectStore } from "../../../../page/frame/store/projectStore";
import type { WaveformData } from "../../../../page/media/analysis/waveform";
import type { MediaTrack } from "../../../../page/media/types";

const store = useProjectStore;
let urls = 0;

const waveform = (duration: number): WaveformData => ({ peaks: [0.5], duration, sampleRate: 48000 });
const file = (name: string, type: string) => new File([new Uint8Array(4)], name, { type, lastModified: 1 });
const track = (type: MediaTrack["type"]) =>
  store.getState().tracks.find((t) => t.type === type) as MediaTrack;
const trimFields = (t: MediaTrack) => [t.offset, t.duration, t.originalOffset];

beforeEach(() => {
  store.setState(store.getInitialState(), true);
  urls = 0;
  URL.createObjectURL = vi.fn(() => `blob:${++urls}`);
  URL.revokeObjectURL = vi.fn();
});

describe("undo of a trim", () => {
  it("keeps a video added after an audio trim, and redo trims the audio again", async () => {
    await store.getState().addTrack(file("song.wav", "audio/wav"), waveform(200));
    store.getState().trimTrackEndAtCursor(track("audio").id, 120);
    await store.getState().addTrack(file("clip.mp4", "video/mp4"), waveform(150));

    runUndo();
    expect(store.getState().tracks.map((t) => t.name)).toEqual(["song.wav", "clip.mp4"]);
    expect(trimFields(track("audio"))).toEqual([0, 200, 0]);
    expect(store.getState().mediaName).toBe("clip.mp4");
    expect(store.getState().duration).toBe(200);

    runRedo();
    expect(store.getState().tracks.map((t) => t.name)).toEqual(["song.wav", "clip.mp4"]);
    expect(trimFields(track("audio"))).toEqual([0, 120, 0]);
    expect(store.getState().duration).toBe(150);
  });

  it("leaves volume, mute, waveform and the analysing flag as they are now", async () => {
    await store.getState().addTrack(file("song.wav", "audio/wav"), waveform(180));
    const id = track("audio").id;
    // Trimmed while its peaks are still being computed.
    store.getState().updateTrackWaveformData(id, null);
    store.getState().setTrackAnalyzing(id, true);
    store.getState().trimTrackStartAtCursor(id, 30);
    // The analysis ends, and the user changes the level, after the trim.
    store.getState().updateTrackWaveformData(id, waveform(180));
    store.getState().setTrackAnalyzing(id, false);
    store.getState().updateTrackVolume(id, 0.4);
    store.getState().toggleMuteTrack(id);

    runUndo();
    expect(track("audio")).toMatchObject({
      offset: 0,
      duration: 180,
      originalOffset: 0,
      volume: 0.4,
      isMuted: true,
      isAnalyzingWaveform: false,
      waveformData: waveform(180),
    });
  });

  it("restores only the trimmed track when both tracks were trimmed in turn", async () => {
    await store.getState().addTrack(file("clip.mp4", "video/mp4"), waveform(100));
    await store.getState().addTrack(file("song.wav", "audio/wav"), waveform(100));
    store.getState().trimTrackEndAtCursor(track("video").id, 80);
    store.getState().trimTrackEndAtCursor(track("audio").id, 60);

    store.getState().undo();
    expect([track("video").duration, track("audio").duration]).toEqual([80, 100]);
    store.getState().undo();
    expect([track("video").duration, track("audio").duration]).toEqual([100, 100]);
    store.getState().redo();
    expect([track("video").duration, track("audio").duration]).toEqual([80, 100]);
  });
});
