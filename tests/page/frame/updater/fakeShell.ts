// A stand-in for the shell's IPC object: answers commands through a handler and streams channel messages the
// way the shell does ({index, message}, then {index, end}).
export interface FakeShellCall {
  name: string;
  args: Record<string, unknown>;
}

export interface FakeShell {
  calls: FakeShellCall[];
  /** Sends messages on the channel named by `reference` ("__CHANNEL__:" + id) and then ends it. */
  stream(reference: unknown, messages: unknown[]): void;
  remove(): void;
}

export function installFakeShell(answer: (call: FakeShellCall, shell: FakeShell) => unknown): FakeShell {
  const callbacks = new Map<number, (data: unknown) => void>();
  let nextId = 1;
  const shell: FakeShell = {
    calls: [],
    stream(reference, messages) {
      const id = Number(String(reference).slice("__CHANNEL__:".length));
      const deliver = callbacks.get(id);
      if (!deliver) throw new Error(`no channel ${String(reference)}`);
      messages.forEach((message, index) => {
        deliver({ index, message });
      });
      deliver({ index: messages.length, end: true });
    },
    remove() {
      delete (window as unknown as Record<string, unknown>).__MIROLUNE_IPC__;
    },
  };
  (window as unknown as Record<string, unknown>).__MIROLUNE_IPC__ = {
    async invoke(name: string, args: unknown) {
      // Arguments travel as JSON, so channels arrive as their references.
      const call = { name, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> };
      shell.calls.push(call);
      return answer(call, shell);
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
  return shell;
}
