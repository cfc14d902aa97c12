// The shell's IPC object, placed in the main frame of the embedded page before any page script runs.
// A call is a POST to the shell's own scheme: JSON arguments as text, raw bytes as the body itself.
// The answer is JSON, text or raw bytes (an ArrayBuffer); a rejection is the host's plain text.
// The host delivers events and channel messages by calling runCallback with a registered callback id.
(() => {
  if (location.protocol !== "mirolune:" || location.host !== "localhost" || window.__MIROLUNE_IPC__) return;

  const endpoint = "mirolune://localhost/ipc/";
  const invokeKey = "__MIROLUNE_INVOKE_KEY__"; // replaced by the shell with the key of this run
  const callbacks = new Map();
  let nextCallback = 1;

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, { callback, once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return; // removed listeners drop their late events
    if (entry.once) callbacks.delete(id);
    entry.callback(data);
  }

  function isRaw(args) {
    return args instanceof ArrayBuffer || ArrayBuffer.isView(args) || Array.isArray(args);
  }

  function rawBody(args) {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return Uint8Array.from(args);
  }

  // Maps become plain objects; byte buffers inside arguments become lists of numbers.
  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (value instanceof Uint8Array) return Array.from(value);
    return value;
  }

  async function invoke(cmd, args = {}, options) {
    const raw = isRaw(args);
    const headers = new Headers(options?.headers ?? {});
    headers.set("Content-Type", raw ? "application/octet-stream" : "application/json");
    headers.set("Mirolune-Invoke-Key", invokeKey);
    const response = await fetch(endpoint + encodeURIComponent(cmd), {
      method: "POST",
      headers,
      body: raw ? rawBody(args) : JSON.stringify(args, replacer),
      cache: "no-store",
    });
    const type = response.headers.get("Content-Type") ?? "";
    if (!response.ok) throw await response.text();
    if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
    if (type.startsWith("application/json")) return JSON.parse(await response.text());
    return response.text();
  }

  Object.defineProperty(window, "__MIROLUNE_IPC__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
