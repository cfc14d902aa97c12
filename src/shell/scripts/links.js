// Link handling of the embedded page, installed when the document is ready: outside addresses open in
// the system's programs, never in the window.
(() => {
  const ipc = window.__MIROLUNE_IPC__;
  if (!ipc || !document.body) return;
  const openWithSystem = (address) =>
    ipc.invoke("plugin:shell|open", { path: address }).catch((error) => console.error(error));

  // A click on a link with target "_blank" to an http, https, mailto or tel address.
  document.body.addEventListener("click", (event) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    const address = link.href;
    if (/^(http:\/\/|https:\/\/|mailto:|tel:)/.test(address)) {
      event.preventDefault();
      openWithSystem(address);
    }
  });

  // A main-button click with Ctrl or Shift (or on a "_blank" link the first handler left alone).
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link || !(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let protocol;
    try {
      protocol = new URL(link.href).protocol;
    } catch {
      return;
    }
    if (["http:", "https:", "mailto:", "tel:"].includes(protocol)) {
      event.preventDefault();
      openWithSystem(link.href);
    }
  });
})();
