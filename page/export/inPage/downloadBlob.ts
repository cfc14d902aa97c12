// Hands a blob to the browser as a download under the given name.
export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The click has started the download; revoking on the next task keeps slower browsers from losing it.
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}
