// The header's media button and its import panel.
export interface MediaButtonProps {
  onMediaLoaded: (file: File) => void;
}

export function MediaButton(_props: MediaButtonProps) {
  return null;
}
