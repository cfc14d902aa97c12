// The style pane.
export function StyleConfigurator() {
  return null;
}
