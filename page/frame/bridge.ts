// The page's bridge to the host: commands, events, streamed channels, host resources, the dialog, opener and
// shell services, and the page's own window signals. The desktop shell places its IPC object on the window
// before any page script runs; the website has none.

export type CommandArgs = Record<string, unknown> | ArrayBuffer | Uint8Array | number[];

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

/** The shell's IPC object (see the shell's injected script). */
interface ShellIpc {
  invoke(name: string, args: CommandArgs, options?: unknown): Promise<unknown>;
  transformCallback(callback: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

function ipc(): ShellIpc | undefined {
  return typeof window === "undefined"
    ? undefined
    : (window as unknown as { __MIROLUNE_IPC__?: ShellIpc }).__MIROLUNE_IPC__;
}

/** True in the desktop application; false in a browser tab. */
export function isDesktop(): boolean {
  return ipc() !== undefined;
}

/**
 * Calls a host command. Raw bytes (an ArrayBuffer, a typed array or an array) travel as they are; anything else
 * as JSON. Rejects with the host's plain text; in the website with a TypeError.
 */
export function invokeCommand<T = unknown>(
  name: string,
  args: CommandArgs = {},
  options?: unknown,
): Promise<T> {
  const channel = ipc();
  if (!channel) return Promise.reject(new TypeError("the desktop bridge is not available"));
  return channel.invoke(name, args, options) as Promise<T>;
}

// Callbacks of channels made in the website never receive anything; they only need distinct ids.
let localCallbackId = 0;

function registerCallback(callback: (data: unknown) => void): number {
  const channel = ipc();
  return channel ? channel.transformCallback(callback) : --localCallbackId;
}

function unregisterCallback(id: number): void {
  ipc()?.unregisterCallback(id);
}

// ---- events

export interface ListenOptions {
  /** A window label, or a target record of the shell; absent means any source. */
  target?: string | { kind: string; label?: string };
}

export type UnlistenFn = () => Promise<void>;

// Listener id -> page callback id, per event name: unlisten removes the page side first.
const listeners = new Map<string, Map<number, number>>();

/** Subscribes `handler` to the host event `event`; resolves with the function that unsubscribes it. */
export async function listenEvent<T = unknown>(
  event: string,
  handler: (event: HostEvent<T>) => void,
  options: ListenOptions = {},
): Promise<UnlistenFn> {
  const callback = registerCallback(handler as (data: unknown) => void);
  const target =
    typeof options.target === "string"
      ? { kind: "AnyLabel", label: options.target }
      : (options.target ?? { kind: "Any" });
  let id: number;
  try {
    id = await invokeCommand<number>("plugin:event|listen", { event, target, handler: callback });
  } catch (error) {
    unregisterCallback(callback);
    throw error;
  }
  let byId = listeners.get(event);
  if (!byId) {
    byId = new Map();
    listeners.set(event, byId);
  }
  byId.set(id, callback);
  return () => unlistenEvent(event, id);
}

/** Removes a subscription: its handler is not called again, even for events already on their way. */
export async function unlistenEvent(event: string, id: number): Promise<void> {
  const byId = listeners.get(event);
  const callback = byId?.get(id);
  if (callback !== undefined) {
    unregisterCallback(callback);
    byId?.delete(id);
    if (byId?.size === 0) listeners.delete(event);
  }
  await invokeCommand("plugin:event|unlisten", { event, eventId: id });
}

// ---- channels and resources

interface ChannelDelivery<T> {
  index: number;
  message?: T;
  end?: boolean;
}

/**
 * A callback for answers the host streams. Messages reach `onmessage` strictly in index order, one call each;
 * the end marker carries the index after the last message, and the channel unregisters once all have arrived.
 */
export class IpcChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #next = 0;
  #held = new Map<number, T>();
  #end: number | undefined;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    this.id = registerCallback((data) => this.#receive(data as ChannelDelivery<T>));
  }

  #receive(delivery: ChannelDelivery<T>): void {
    if (delivery.end) this.#end = delivery.index;
    else this.#held.set(delivery.index, delivery.message as T);
    while (this.#held.has(this.#next)) {
      const message = this.#held.get(this.#next) as T;
      this.#held.delete(this.#next);
      this.#next += 1;
      this.onmessage(message);
    }
    if (this.#end !== undefined && this.#next >= this.#end) unregisterCallback(this.id);
  }

  /** The channel's reference inside JSON arguments. */
  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

/** A host-side object the page holds by its resource id. */
export class IpcResource {
  readonly rid: number;

  constructor(rid: number) {
    this.rid = rid;
  }

  close(): Promise<void> {
    return invokeCommand<void>("plugin:resources|close", { rid: this.rid });
  }
}

// ---- dialogs, opener and shell

export interface DialogFilter {
  name: string;
  /** Without the dot. */
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The chosen path (a list with `multiple`), or null when the user cancelled. */
export function openFileDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openFileDialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
export function openFileDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invokeCommand<string | string[] | null>("plugin:dialog|open", { options });
}

/** The chosen path, or null when the user cancelled. */
export function saveFileDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invokeCommand<string | null>("plugin:dialog|save", { options });
}

/** Opens a file or folder with the system's default program. */
export function openPath(path: string, openWith?: string): Promise<void> {
  return invokeCommand<void>("plugin:opener|open_path", { path, with: openWith });
}

/** Opens an http, https, mailto or tel address with the system. */
export function openExternal(address: string, openWith?: string): Promise<void> {
  return invokeCommand<void>("plugin:shell|open", { path: address, with: openWith });
}

// ---- window signals

/**
 * The page's own window signals and their details. They never reach the host, and every listener has run when
 * `emitSignal` returns.
 */
export interface WindowSignals {
  "mirolune:seek": { time: number };
  "mirolune:pause-playback": undefined;
  "mirolune:project-loaded": undefined;
  /** `imported` holds the readers' imported lyrics. */
  "mirolune:lyrics-text": { imported: unknown } | { text: string };
  "mirolune:confirm-lyrics": undefined;
  "mirolune:analyze-media": { file: File };
}

export type SignalName = keyof WindowSignals;

type SignalArgs<K extends SignalName> = WindowSignals[K] extends undefined ? [] : [detail: WindowSignals[K]];

/** Sends a window signal; its listeners run before this returns. */
export function emitSignal<K extends SignalName>(name: K, ...detail: SignalArgs<K>): void {
  window.dispatchEvent(new CustomEvent(name, { detail: detail[0] }));
}

/** Listens to a window signal; returns the function that stops listening. */
export function onSignal<K extends SignalName>(
  name: K,
  handler: (detail: WindowSignals[K]) => void,
): () => void {
  const listener = (event: Event) => handler((event as CustomEvent<WindowSignals[K]>).detail);
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}
