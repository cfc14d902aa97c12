import { act, renderHook } from "@testing-library/react";
import { expect, test } from "vitest";
import { useAudioAnalysis } from "../../../../page/media/analysis/useAudioAnalysis";

// The hook lives in the editor's root: a render of its host is a render of the whole editor.
test("an analysis keeps its state without rendering the hook's host again", async () => {
  let renders = 0;
  const hook = renderHook(() => {
    renders++;
    return useAudioAnalysis();
  });
  const before = renders;
  const analysis = hook.result.current;
  expect(analysis.current().loading).toBe(false);
  // No Web Audio here: the analysis starts, then ends with an error.
  await act(() => analysis.analyzeAudio(new File([new Uint8Array(64)], "song.mp3", { type: "audio/mpeg" })));
  expect(analysis.current()).toMatchObject({
    loading: false,
    error: "Web Audio API is not supported in your browser.",
  });
  expect(renders).toBe(before);
  expect(hook.result.current).toBe(analysis);
  act(() => analysis.clearAnalysis());
  expect(analysis.current()).toMatchObject({ loading: false, error: null, progress: 0 });
  expect(renders).toBe(before);
});
