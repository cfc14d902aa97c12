// The program started as a user starts it, without the driver. Under the driver the engine answers the page's file
// choosers itself and the shell never sees them; the roads that go through the shell's answer to a chooser are
// tested here. The page is reached through the engine's remote inspector, served on loopback, whose protocol
// evaluates scripts in it.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { descendants, freePorts, PROGRAM, programEnv, waitForExit } from "./app";

/** The page of an inspected program: a script's value, and a wait for a condition. */
export interface InspectedPage {
  /** The value of `script(...args)` in the page, awaited when it is a promise. */
  execute<T, A extends unknown[]>(script: (...args: A) => T, ...args: A): Promise<Awaited<T>>;
  /** Waits until `condition` holds, asking again every 100 ms; a condition that throws does not hold. */
  waitUntil(
    condition: () => Promise<boolean>,
    options: { timeout: number; timeoutMsg: string },
  ): Promise<void>;
}

export interface InspectedApp {
  page: InspectedPage;
  pid: number;
  /** What the program wrote to standard error so far. */
  stderr(): string;
  close(): Promise<void>;
}

interface Message {
  id?: number;
  method?: string;
  params?: { targetInfo?: { targetId: string }; message?: string };
  result?: { result?: { value?: unknown; objectId?: string }; wasThrown?: boolean };
  error?: unknown;
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(
  condition: () => Promise<boolean>,
  timeout: number,
  timeoutMsg: string,
): Promise<void> {
  const until = Date.now() + timeout;
  while (!(await condition().catch(() => false))) {
    if (Date.now() > until) throw new Error(timeoutMsg);
    await pause(100);
  }
}

/**
 * Starts the program for a returning user (English, the tour seen, with `storage` besides in local storage) and
 * waits until `ready` is in its page. Its folders are made under `home` (a new folder when none is given), which goes
 * when the program is closed.
 */
export async function startInspectedApp(
  ready: string,
  {
    home = mkdtempSync(join(tmpdir(), "mirolune-inspected-")),
    storage = {},
  }: { home?: string; storage?: Record<string, string> } = {},
): Promise<InspectedApp> {
  mkdirSync(join(home, "tmp"), { recursive: true });
  const [port] = await freePorts(1);
  const program = spawn(PROGRAM, [], {
    cwd: home,
    env: { ...programEnv(home), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  program.stderr.setEncoding("utf8");
  program.stderr.on("data", (chunk: string) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => program.once("exit", resolve));
  let socket: WebSocket | undefined;
  const close = async () => {
    const helpers = program.pid !== undefined ? descendants(program.pid) : [];
    socket?.close();
    program.kill("SIGTERM");
    await exited;
    await waitForExit(helpers);
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  };
  try {
    // The inspector's own page lists the page's socket once the window shows it.
    let socketPath: string | undefined;
    await waitFor(
      async () => {
        const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
        socketPath = listing.match(/\/socket\/\d+\/\d+\/WebPage/)?.[0];
        return socketPath !== undefined;
      },
      20_000,
      `the program's inspector never listed its page\n${stderr}`,
    );
    const ws = new WebSocket(`ws://127.0.0.1:${port}${socketPath}`);
    socket = ws;
    await new Promise((resolve, reject) => {
      ws.once("open", resolve);
      ws.once("error", reject);
    });
    // The page's target changes when it loads again; the inner protocol's answers come through the outer one.
    let target: string | undefined;
    let nextId = 1;
    const answers = new Map<number, (message: Message) => void>();
    ws.on("message", (data) => {
      const outer = JSON.parse(String(data)) as Message;
      if (outer.method === "Target.targetCreated") target = outer.params?.targetInfo?.targetId;
      else if (outer.method === "Target.dispatchMessageFromTarget" && outer.params?.message) {
        const inner = JSON.parse(outer.params.message) as Message;
        if (inner.id !== undefined) answers.get(inner.id)?.(inner);
      }
    });
    const send = (method: string, params: object): Promise<Message> =>
      new Promise((resolve, reject) => {
        if (target === undefined) return reject(new Error("the page has no target yet"));
        const id = nextId++;
        answers.set(id, (message) => {
          answers.delete(id);
          resolve(message);
        });
        const message = JSON.stringify({ id, method, params });
        ws.send(
          JSON.stringify({ id, method: "Target.sendMessageToTarget", params: { targetId: target, message } }),
        );
      });
    const page: InspectedPage = {
      // The engine's evaluation answers a promise as an object: its value is awaited apart.
      async execute<T, A extends unknown[]>(script: (...args: A) => T, ...args: A): Promise<Awaited<T>> {
        const expression = `Promise.resolve((${script.toString()})(...${JSON.stringify(args)}))`;
        const promise = await send("Runtime.evaluate", { expression });
        const promiseObjectId = promise.result?.result?.objectId;
        const answer =
          promise.error === undefined && !promise.result?.wasThrown && promiseObjectId !== undefined
            ? await send("Runtime.awaitPromise", { promiseObjectId, returnByValue: true })
            : promise;
        if (answer.error !== undefined || answer.result?.wasThrown)
          throw new Error(`the page's script failed: ${JSON.stringify(answer).slice(0, 500)}`);
        return answer.result?.result?.value as Awaited<T>;
      },
      waitUntil: (condition, { timeout, timeoutMsg }) => waitFor(condition, timeout, timeoutMsg),
    };
    // The window shows a blank document before the program's page.
    await page.waitUntil(
      () => page.execute(() => location.protocol === "mirolune:" && document.readyState === "complete"),
      { timeout: 20_000, timeoutMsg: "the program's page never loaded" },
    );
    // The page as it was before it loads again is marked, so that only the new one is taken for ready.
    await page.execute((extra: Record<string, string>) => {
      localStorage.setItem("mirolune-lang", "en");
      localStorage.setItem("mirolune-onboarding-tour-seen", "1");
      for (const [key, value] of Object.entries(extra)) localStorage.setItem(key, value);
      (window as { firstLoad?: boolean }).firstLoad = true;
    }, storage);
    await send("Page.reload", {});
    await page.waitUntil(
      () =>
        page.execute(
          (selector: string) =>
            !(window as { firstLoad?: boolean }).firstLoad && !!document.querySelector(selector),
          ready,
        ),
      { timeout: 20_000, timeoutMsg: `the page never showed ${ready}` },
    );
    return { page, pid: program.pid ?? -1, stderr: () => stderr, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/** A command the page sent, with the shell's answer (null when it was not JSON). */
export interface SentCommand {
  name: string;
  answer?: unknown;
}

/** From now on the page keeps the media and downloader commands it sends, in order, each with its answer. */
export async function recordCommands(page: InspectedPage): Promise<void> {
  await page.execute(() => {
    const w = window as unknown as { commandsSent: SentCommand[] };
    w.commandsSent = [];
    const send = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const url = input instanceof Request ? input.url : String(input);
      const name = decodeURIComponent(url.slice(url.lastIndexOf("/") + 1));
      if (!name.startsWith("plugin:media|") && !name.startsWith("youtube_")) return send(input, init);
      const sent: SentCommand = { name };
      w.commandsSent.push(sent);
      const response = await send(input, init);
      sent.answer = await response
        .clone()
        .json()
        .catch(() => null);
      return response;
    };
  });
}

export const commandsSent = (page: InspectedPage): Promise<SentCommand[]> =>
  page.execute(() => (window as unknown as { commandsSent: SentCommand[] }).commandsSent);

/** Clicks the element `selector` of the page, as a script does. */
export async function clickOn(page: InspectedPage, selector: string): Promise<void> {
  await page.execute((s: string) => (document.querySelector(s) as HTMLElement).click(), selector);
}

/** Waits until the page has an element `selector`. */
export async function waitForElement(page: InspectedPage, selector: string, timeout: number): Promise<void> {
  await page.waitUntil(() => page.execute((s: string) => document.querySelector(s) !== null, selector), {
    timeout,
    timeoutMsg: `the page never showed ${selector}`,
  });
}
