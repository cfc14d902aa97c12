// The header menu: project, language, updates, feedback and About.
export function HeaderMenu() {
  return null;
}
