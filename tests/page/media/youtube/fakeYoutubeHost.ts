// A fake desktop host for the YouTube client: commands answered by a handler, event subscriptions kept
// so a test can send host events and see which subscriptions are still live.
type Ipc = {
  invoke: (name: string, args: unknown) => Promise<unknown>;
  transformCallback: (callback: (data: unknown) => void) => number;
  unregisterCallback: (id: number) => void;
};
const win = window as unknown as { __MIROLUNE_IPC__?: Ipc };

export interface FakeYoutubeHost {
  /** Every command in order, with its arguments. */
  calls: [string, unknown][];
  /** Answers the program's own commands; throw a text to reject. */
  answer: (name: string, args: Record<string, unknown>) => unknown;
  /** Sends a host event to every live subscription of that name. */
  emit: (event: string, payload?: unknown) => void;
  /** The event names with a live subscription. */
  live: () => string[];
  /** Commands other than the event service's, in order. */
  commands: () => string[];
}

export function installFakeYoutubeHost(): FakeYoutubeHost {
  const callbacks = new Map<number, (data: unknown) => void>();
  const subscriptions = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const host: FakeYoutubeHost = {
    calls: [],
    answer: () => null,
    emit: (event, payload) => {
      for (const [id, s] of subscriptions)
        if (s.event === event) callbacks.get(s.handler)?.({ event, id, payload });
    },
    live: () => [...subscriptions.values()].map((s) => s.event),
    commands: () => host.calls.map(([name]) => name).filter((name) => !name.startsWith("plugin:event")),
  };
  win.__MIROLUNE_IPC__ = {
    invoke: async (name, args) => {
      host.calls.push([name, args]);
      const a = args as Record<string, unknown>;
      if (name === "plugin:event|listen") {
        const id = nextId++;
        subscriptions.set(id, { event: a.event as string, handler: a.handler as number });
        return id;
      }
      if (name === "plugin:event|unlisten") {
        subscriptions.delete(a.eventId as number);
        return null;
      }
      return host.answer(name, a);
    },
    transformCallback: (callback) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
  };
  return host;
}

export function removeFakeYoutubeHost(): void {
  delete win.__MIROLUNE_IPC__;
}
