// A hidden file input that adds the chosen file as a track and then has its waveform computed.
import type { RefObject } from "react";
import { emitSignal } from "../../frame/bridge";
import { useProjectStore } from "../../frame/store/projectStore";
import type { MediaType } from "../../media/types";

export async function addMediaFile(file: File): Promise<void> {
  await useProjectStore.getState().addTrack(file);
  emitSignal("mirolune:analyze-media", { file });
}

export function MediaFileInput({
  kind,
  inputRef,
}: {
  kind: MediaType;
  inputRef: RefObject<HTMLInputElement | null>;
}) {
  return (
    <input
      ref={inputRef}
      type="file"
      accept={kind === "video" ? "video/*" : "audio/*"}
      className="hidden"
      data-media-input={kind}
      onChange={(event) => {
        const file = event.currentTarget.files?.[0];
        event.currentTarget.value = "";
        if (file) addMediaFile(file).catch((error) => console.error(error));
      }}
    />
  );
}
