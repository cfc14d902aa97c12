// The header's export button and the export dialog it opens.
export function ExportButton() {
  return null;
}
