// A stand-in for the desktop shell's IPC object: records every command, answers each through a handler
// the test may replace, and delivers host events to the page's listeners.
type Handler = (args: unknown) => unknown;

export interface FakeHost {
  calls: { name: string; args: unknown }[];
  handlers: Record<string, Handler>;
  emit(event: string, payload?: unknown): void;
  names(): string[];
  remove(): void;
}

export function installFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const callbacks = new Map<number, (data: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const host: FakeHost = {
    calls: [],
    handlers: {
      "plugin:event|listen": (args) => {
        const { event, handler } = args as { event: string; handler: number };
        const id = nextId++;
        listeners.set(id, { event, handler });
        return id;
      },
      "plugin:event|unlisten": (args) => {
        listeners.delete((args as { eventId: number }).eventId);
        return null;
      },
      ...handlers,
    },
    emit(event, payload) {
      for (const [id, l] of listeners) {
        if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload });
      }
    },
    names: () => host.calls.map((c) => c.name).filter((n) => !n.startsWith("plugin:event")),
    remove() {
      delete (window as unknown as Record<string, unknown>).__MIROLUNE_IPC__;
    },
  };
  (window as unknown as Record<string, unknown>).__MIROLUNE_IPC__ = {
    async invoke(name: string, args: unknown) {
      host.calls.push({ name, args });
      const handler = host.handlers[name];
      if (!handler) return null;
      return handler(args);
    },
    transformCallback(callback: (data: unknown) => void) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
  };
  return host;
}
