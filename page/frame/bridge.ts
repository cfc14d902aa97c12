// The page's bridge to the host. (Interface fixed; the desktop shell's IPC transport fills it in.)

export type CommandArgs = Record<string, unknown> | ArrayBuffer | Uint8Array | number[];

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

interface ShellIpc {
  invoke(name: string, args: CommandArgs, options?: unknown): Promise<unknown>;
}

function ipc(): ShellIpc | undefined {
  return typeof window === "undefined"
    ? undefined
    : (window as unknown as { __MIROLUNE_IPC__?: ShellIpc }).__MIROLUNE_IPC__;
}

export function isDesktop(): boolean {
  return ipc() !== undefined;
}

export function invokeCommand<T = unknown>(
  name: string,
  args: CommandArgs = {},
  options?: unknown,
): Promise<T> {
  const channel = ipc();
  if (!channel) return Promise.reject(new TypeError("the desktop bridge is not available"));
  return channel.invoke(name, args, options) as Promise<T>;
}
