// The page bridge over the shell's real injected IPC script, with a fake host behind fetch.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  emitSignal,
  IpcChannel,
  IpcResource,
  invokeCommand,
  isDesktop,
  listenEvent,
  onSignal,
  openExternal,
  openFileDialog,
  openPath,
  saveFileDialog,
} from "../../../page/frame/bridge";

const ipcSource = readFileSync(resolve(process.cwd(), "src/shell/scripts/ipc.js"), "utf8").replace(
  "__MIROLUNE_INVOKE_KEY__",
  "test-key",
);

interface SentCall {
  url: string;
  name: string;
  contentType: string | null;
  key: string | null;
  body: Uint8Array;
  json: unknown;
}

type HostAnswer = { json: unknown } | { raw: Uint8Array } | { reject: string };

interface FakeHost {
  calls: SentCall[];
  answer: (call: SentCall) => HostAnswer | Promise<HostAnswer>;
  runCallback(id: number, data: unknown): void;
}

// Installs the shell's IPC script on a window-like object whose fetch is the fake host.
function installShell(): FakeHost {
  const host: FakeHost = {
    calls: [],
    answer: () => ({ json: null }),
    runCallback: () => {},
  };
  const fakeFetch = async (url: string, init: RequestInit) => {
    const headers = new Headers(init.headers);
    const body =
      typeof init.body === "string"
        ? new TextEncoder().encode(init.body)
        : new Uint8Array(init.body as Uint8Array);
    const contentType = headers.get("Content-Type");
    const call: SentCall = {
      url,
      name: decodeURIComponent(url.slice("mirolune://localhost/ipc/".length)),
      contentType,
      key: headers.get("Mirolune-Invoke-Key"),
      body,
      json: contentType === "application/json" ? JSON.parse(new TextDecoder().decode(body)) : undefined,
    };
    host.calls.push(call);
    const answer = await host.answer(call);
    if ("reject" in answer)
      return new Response(answer.reject, {
        status: 400,
        headers: { "Content-Type": "text/plain; charset=utf-8" },
      });
    if ("raw" in answer)
      return new Response(new Uint8Array(answer.raw).buffer, {
        status: 200,
        headers: { "Content-Type": "application/octet-stream" },
      });
    return new Response(JSON.stringify(answer.json), {
      status: 200,
      headers: { "Content-Type": "application/json" },
    });
  };
  // The shell's object cannot be removed from a window, so each test gets a fresh window-like global.
  const fresh = Object.create(window);
  vi.stubGlobal("window", fresh);
  const location = { protocol: "mirolune:", host: "localhost" };
  new Function("window", "location", "fetch", ipcSource)(fresh, location, fakeFetch);
  const shell = (fresh as unknown as { __MIROLUNE_IPC__: { runCallback(id: number, data: unknown): void } })
    .__MIROLUNE_IPC__;
  host.runCallback = (id, data) => shell.runCallback(id, data);
  return host;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("in a browser tab", () => {
  it("is not the desktop and rejects commands with a TypeError", async () => {
    expect(isDesktop()).toBe(false);
    await expect(invokeCommand("path_exists", { path: "/" })).rejects.toBeInstanceOf(TypeError);
  });
});

describe("commands over the shell's IPC script", () => {
  it("sends JSON arguments with maps, byte buffers and channels converted", async () => {
    const host = installShell();
    expect(isDesktop()).toBe(true);
    const channel = new IpcChannel();
    await invokeCommand("plugin:updater|download", {
      onEvent: channel,
      headers: new Map([["Accept", "x"]]),
      bytes: new Uint8Array([1, 2, 255]),
      buffer: new Uint8Array([7, 8]).buffer,
    });
    expect(host.calls[0]).toMatchObject({
      url: "mirolune://localhost/ipc/plugin%3Aupdater%7Cdownload",
      name: "plugin:updater|download",
      contentType: "application/json",
      key: "test-key",
      json: {
        onEvent: `__CHANNEL__:${channel.id}`,
        headers: { Accept: "x" },
        bytes: [1, 2, 255],
        buffer: [7, 8],
      },
    });
  });

  it("sends raw bytes as the body itself, honouring a view's window", async () => {
    const host = installShell();
    const backing = new Uint8Array([9, 1, 2, 3, 9]);
    const cases: [string, ArrayBuffer | Uint8Array | number[], number[]][] = [
      ["view", backing.subarray(1, 4), [1, 2, 3]],
      ["buffer", new Uint8Array([4, 5]).buffer, [4, 5]],
      ["array", [6, 7, 0], [6, 7, 0]],
      ["empty", new Uint8Array(0), []],
    ];
    for (const [, args] of cases) await invokeCommand("export_push_frame", args);
    expect(host.calls.map((c) => [c.contentType, Array.from(c.body)])).toEqual(
      cases.map(([, , bytes]) => ["application/octet-stream", bytes]),
    );
  });

  it("answers JSON values, ArrayBuffers (empty too) and rejects with the host's plain text", async () => {
    const host = installShell();
    host.answer = (call) => {
      if (call.name === "path_exists") return { json: false };
      if (call.name === "read_font_bytes") return { raw: new Uint8Array([0, 1, 2]) };
      if (call.name === "empty_raw") return { raw: new Uint8Array(0) };
      return { reject: `Command ${call.name} not found` };
    };
    await expect(invokeCommand("path_exists", { path: "/x" })).resolves.toBe(false);
    const bytes = await invokeCommand<ArrayBuffer>("read_font_bytes", { id: "a.ttf" });
    expect(bytes).toBeInstanceOf(ArrayBuffer);
    expect(Array.from(new Uint8Array(bytes))).toEqual([0, 1, 2]);
    const empty = await invokeCommand<ArrayBuffer>("empty_raw");
    expect(empty).toBeInstanceOf(ArrayBuffer);
    expect(empty.byteLength).toBe(0);
    const rejection = await invokeCommand("nope").catch((e: unknown) => e);
    expect(rejection).toBe("Command nope not found");
    expect(rejection instanceof Error).toBe(false);
  });
});

describe("events", () => {
  it("hears events sent before the listen call answered, and none after unlistening", async () => {
    const host = installShell();
    let listenerId = 40;
    let release: () => void = () => {};
    const heard: unknown[] = [];
    host.answer = async (call) => {
      if (call.name === "plugin:event|listen") {
        const { handler } = call.json as { handler: number };
        // The job's first event arrives before the listen answer does.
        host.runCallback(handler, { event: "youtube://progress", id: 41, payload: 5 });
        await new Promise<void>((r) => {
          release = r;
        });
        listenerId += 1;
        return { json: listenerId };
      }
      return { json: null };
    };
    const pending = listenEvent<number>("youtube://progress", (e) => heard.push(e));
    await vi.waitFor(() => expect(host.calls).toHaveLength(1));
    expect(host.calls[0].json).toEqual({
      event: "youtube://progress",
      target: { kind: "Any" },
      handler: expect.any(Number),
    });
    release();
    const unlisten = await pending;
    const { handler } = host.calls[0].json as { handler: number };
    host.runCallback(handler, { event: "youtube://progress", id: 41, payload: 50 });
    await unlisten();
    host.runCallback(handler, { event: "youtube://progress", id: 41, payload: 99 });
    expect(heard).toEqual([
      { event: "youtube://progress", id: 41, payload: 5 },
      { event: "youtube://progress", id: 41, payload: 50 },
    ]);
    expect(host.calls[1]).toMatchObject({
      name: "plugin:event|unlisten",
      json: { event: "youtube://progress", eventId: 41 },
    });
  });

  it("stops calling the handler as soon as unlistening starts, before the host answers", async () => {
    const host = installShell();
    let answerUnlisten: () => void = () => {};
    host.answer = async (call) => {
      if (call.name === "plugin:event|listen") return { json: 7 };
      await new Promise<void>((r) => {
        answerUnlisten = r;
      });
      return { json: null };
    };
    const heard: unknown[] = [];
    const unlisten = await listenEvent("export://progress", (e) => heard.push(e.payload));
    const { handler } = host.calls[0].json as { handler: number };
    const pending = unlisten();
    host.runCallback(handler, { event: "export://progress", id: 7, payload: 10 });
    expect(heard).toEqual([]);
    await vi.waitFor(() => expect(host.calls).toHaveLength(2));
    answerUnlisten();
    await pending;
  });

  it("names a window target by label and drops the callback when listening fails", async () => {
    const host = installShell();
    host.answer = () => ({ reject: "invalid event name `bad name`" });
    const heard: unknown[] = [];
    await expect(listenEvent("bad name", (e) => heard.push(e), { target: "main" })).rejects.toBe(
      "invalid event name `bad name`",
    );
    const { handler, target } = host.calls[0].json as { handler: number; target: unknown };
    expect(target).toEqual({ kind: "AnyLabel", label: "main" });
    host.runCallback(handler, { event: "bad name", id: 1, payload: null });
    expect(heard).toEqual([]);
  });
});

describe("IpcChannel", () => {
  it("delivers messages in index order, holds early ones, and unregisters after the end marker", () => {
    const host = installShell();
    const got: string[] = [];
    const channel = new IpcChannel<string>((m) => got.push(m));
    host.runCallback(channel.id, { index: 2, message: "c" });
    host.runCallback(channel.id, { index: 3, end: true });
    expect(got).toEqual([]);
    host.runCallback(channel.id, { index: 0, message: "a" });
    expect(got).toEqual(["a"]);
    host.runCallback(channel.id, { index: 1, message: "b" });
    expect(got).toEqual(["a", "b", "c"]);
    host.runCallback(channel.id, { index: 3, message: "late" });
    expect(got).toEqual(["a", "b", "c"]);
  });

  it("ends at once when the end marker carries index 0", () => {
    const host = installShell();
    const got: unknown[] = [];
    const channel = new IpcChannel((m) => got.push(m));
    host.runCallback(channel.id, { index: 0, end: true });
    host.runCallback(channel.id, { index: 0, message: "stray" });
    expect(got).toEqual([]);
  });
});

describe("service wrappers", () => {
  it("call the shell's services with their documented arguments", async () => {
    const host = installShell();
    host.answer = (call) => ({ json: call.name === "plugin:dialog|open" ? "/fonts/a.ttf" : null });
    const filters = [{ name: "Fonts", extensions: ["ttf", "otf", "woff", "woff2"] }];
    await expect(openFileDialog({ multiple: false, filters })).resolves.toBe("/fonts/a.ttf");
    await expect(saveFileDialog({ title: "Save", defaultPath: "/out/x.json" })).resolves.toBeNull();
    await openPath("/out");
    await openExternal("https://example.com/link");
    await new IpcResource(7).close();
    expect(host.calls.map((c) => [c.name, c.json])).toEqual([
      ["plugin:dialog|open", { options: { multiple: false, filters } }],
      ["plugin:dialog|save", { options: { title: "Save", defaultPath: "/out/x.json" } }],
      ["plugin:opener|open_path", { path: "/out" }],
      ["plugin:shell|open", { path: "https://example.com/link" }],
      ["plugin:resources|close", { rid: 7 }],
    ]);
  });
});

describe("window signals", () => {
  it("run every listener before emitSignal returns, and stop after unsubscribing", () => {
    const seen: unknown[] = [];
    const off = onSignal("mirolune:seek", (detail) => seen.push(detail.time));
    const offPause = onSignal("mirolune:pause-playback", (detail) => seen.push(detail ?? "none"));
    emitSignal("mirolune:seek", { time: 12.5 });
    emitSignal("mirolune:pause-playback");
    expect(seen).toEqual([12.5, "none"]);
    off();
    offPause();
    emitSignal("mirolune:seek", { time: 3 });
    expect(seen).toEqual([12.5, "none"]);
  });
});
