// The header menu's project entries: save and load.
export interface ProjectMenuItemsProps {
  /** Closes the menu. */
  onDone: () => void;
}

export function ProjectMenuItems(_props: ProjectMenuItemsProps) {
  return null;
}
