import { renderHook } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import { useAnalyzeMediaEvent } from "../../../../page/media/analysis/useAudioAnalysis";

test("each analyze-media signal with a file is analysed while the hook is mounted", () => {
  const analyze = vi.fn();
  const file = new File(["x"], "song.mp3");
  const hook = renderHook(() => useAnalyzeMediaEvent(analyze));
  window.dispatchEvent(new CustomEvent("mirolune:analyze-media", { detail: { file } }));
  window.dispatchEvent(new CustomEvent("mirolune:analyze-media", { detail: {} }));
  window.dispatchEvent(new CustomEvent("mirolune:analyze-media"));
  hook.unmount();
  window.dispatchEvent(new CustomEvent("mirolune:analyze-media", { detail: { file } }));
  expect(analyze.mock.calls).toEqual([[file]]);
});
