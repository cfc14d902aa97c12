// The banner that offers, downloads and installs an update of the program.
export function UpdateBanner() {
  return null;
}
