// The real desktop program under Xvfb: the embedded page, the command bridge, events, raw bytes and the grant.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type DesktopApp, inPage, openedAddresses, PROGRAM, programTempFolder, startApp } from "./app";
import { answerDialog, chooseInFileDialog, requireXdotool } from "./dialogs";

type Outcome<T> = { value: T } | { rejected: string };

let app: DesktopApp;

beforeAll(async () => {
  app = await startApp();
  await app.browser.waitUntil(
    async () => (await app.browser.execute(() => document.readyState)) === "complete",
    { timeout: 20_000 },
  );
});

afterAll(async () => {
  await app?.close();
});

// Calls a command through the shell's IPC object in the page.
function invoke<T>(name: string, args: unknown = {}): Promise<Outcome<T>> {
  return inPage<Outcome<T>>(
    app.browser,
    `(name, args) => window.__MIROLUNE_IPC__.invoke(name, args)`,
    name,
    args,
  );
}

describe("the embedded page", () => {
  it("loads app.html from the shell's scheme and renders into #root", async () => {
    expect(await app.browser.getUrl()).toBe("mirolune://localhost/app.html");
    expect(await app.browser.getTitle()).toMatch(/^MiroLune/);
    await app.browser.waitUntil(
      async () => app.browser.execute(() => (document.getElementById("root")?.childElementCount ?? 0) > 0),
      { timeout: 20_000, timeoutMsg: "the page rendered nothing into #root" },
    );
    const script = await app.browser.execute(
      () => (document.querySelector('script[type="module"]') as HTMLScriptElement | null)?.src ?? "",
    );
    expect(script).toMatch(/^mirolune:\/\/localhost\/assets\/.+\.js$/);
  });

  it("serves files with their content type and answers 404 for unknown paths", async () => {
    const answers = await inPage<Outcome<[number, string | null][]>>(
      app.browser,
      `async () => {
        const script = document.querySelector('script[type="module"]').src;
        const out = [];
        for (const url of ["/app.html", script, "/assets/missing.js", "/nothing"]) {
          const res = await fetch(url);
          out.push([res.status, res.headers.get("Content-Type")]);
        }
        return out;
      }`,
    );
    expect(answers).toEqual({
      value: [
        [200, "text/html; charset=utf-8"],
        [200, "text/javascript; charset=utf-8"],
        [404, "text/plain; charset=utf-8"],
        [404, "text/plain; charset=utf-8"],
      ],
    });
  });

  it("serves every kind of file the built page holds with its content type", async () => {
    const types: Record<string, string> = {
      html: "text/html; charset=utf-8",
      js: "text/javascript; charset=utf-8",
      css: "text/css; charset=utf-8",
      png: "image/png",
      ico: "image/x-icon",
      webmanifest: "application/manifest+json",
      woff: "font/woff",
      woff2: "font/woff2",
      svg: "image/svg+xml",
      json: "application/json",
      jpg: "image/jpeg",
      webp: "image/webp",
      ttf: "font/ttf",
      otf: "font/otf",
      wasm: "application/wasm",
    };
    // One file of each extension found in page/dist.
    const sample = new Map<string, string>();
    const walk = (dir: string, url: string) => {
      for (const entry of readdirSync(dir, { withFileTypes: true })) {
        if (entry.isDirectory()) walk(join(dir, entry.name), `${url}${entry.name}/`);
        else {
          const ext = entry.name.split(".").pop() ?? "";
          if (!sample.has(ext)) sample.set(ext, `${url}${encodeURIComponent(entry.name)}`);
        }
      }
    };
    walk("page/dist", "/");
    const unknown = [...sample.keys()].filter((ext) => !(ext in types));
    expect(unknown, "extensions in page/dist without an expected type").toEqual([]);
    const urls = [...sample.values()];
    const answers = await inPage<Outcome<[number, string | null][]>>(
      app.browser,
      `async (urls) => {
        const out = [];
        for (const url of urls) {
          const res = await fetch(url);
          out.push([res.status, res.headers.get("Content-Type")]);
        }
        return out;
      }`,
      urls,
    );
    expect(answers).toEqual({ value: [...sample.keys()].map((ext) => [200, types[ext]]) });
  });

  it("runs module workers and applies stylesheets from the embedded files", async () => {
    const worker = readdirSync("page/dist/assets").find((f) => /^peakWorker.*\.js$/.test(f));
    if (!worker) throw new Error("the built page has no peak worker script");
    const result = await inPage<Outcome<{ worker: string; stylesheets: string[] }>>(
      app.browser,
      `(url) => new Promise((done) => {
        // The worker answers a request only once its module loaded and ran.
        const w = new Worker(url, { type: "module" });
        const finish = (outcome) => {
          w.terminate();
          const stylesheets = Array.from(document.styleSheets, (sheet) => sheet.href ?? "inline");
          done({ worker: outcome, stylesheets });
        };
        w.onmessage = (e) => finish(e.data && "peaksMap" in e.data ? "answered" : "answered " + JSON.stringify(e.data));
        w.onerror = (e) => finish("failed: " + (e.message || "error"));
        const samples = new Float32Array([0, 0.5, -1, 0.25]);
        w.postMessage({ channelBuffer: samples.buffer, numPeaksList: [2] }, [samples.buffer]);
      })`,
      `/assets/${worker}`,
    );
    if (!("value" in result)) throw new Error(result.rejected);
    expect(result.value.worker).toBe("answered");
    expect(
      result.value.stylesheets.some((href) => /^mirolune:\/\/localhost\/assets\/.+\.css$/.test(href)),
    ).toBe(true);
  });

  it("gives the IPC object to the main frame only", async () => {
    const frames = await inPage<Outcome<[boolean, boolean]>>(
      app.browser,
      `() => new Promise((done) => {
        const frame = document.createElement("iframe");
        frame.src = "/app.html";
        frame.onload = () => {
          done(["__MIROLUNE_IPC__" in window, "__MIROLUNE_IPC__" in frame.contentWindow]);
          frame.remove();
        };
        document.body.appendChild(frame);
      })`,
    );
    expect(frames).toEqual({ value: [true, false] });
  });

  it("refuses command requests that do not come through the shell's IPC object", async () => {
    const path = join(app.home, "forged.txt");
    const answer = await inPage<Outcome<[number, string]>>(
      app.browser,
      `async (path) => {
        const res = await fetch("/ipc/write_text_file", {
          method: "POST",
          headers: { "Content-Type": "application/json", "Mirolune-Invoke-Key": "guessed" },
          body: JSON.stringify({ path, contents: "forged" }),
        });
        return [res.status, await res.text()];
      }`,
      path,
    );
    expect(answer).toEqual({ value: [403, "commands are answered only for the application's own page"] });
    expect(existsSync(path)).toBe(false);
  });

  it("lets a frame added later hold a generated document, but keeps the window on its own page", async () => {
    const inside = await inPage<Outcome<string>>(
      app.browser,
      `() => new Promise((done) => {
        const frame = document.createElement("iframe");
        frame.src = URL.createObjectURL(new Blob(["<p>made by the page</p>"], { type: "text/html" }));
        frame.onload = () => {
          done(frame.contentDocument?.body?.textContent ?? "");
          frame.remove();
        };
        document.body.appendChild(frame);
      })`,
    );
    expect(inside).toEqual({ value: "made by the page" });

    await app.browser.execute(() => {
      location.href = URL.createObjectURL(new Blob(["<title>generated</title>"], { type: "text/html" }));
    });
    await new Promise((r) => setTimeout(r, 1000));
    expect(await app.browser.getUrl()).toBe("mirolune://localhost/app.html");
    expect(await app.browser.getTitle()).not.toBe("generated");
  });

  it("refuses to navigate the window to another origin", async () => {
    const server = createServer((_req, res) => res.end("<title>elsewhere</title>"));
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const { port } = server.address() as AddressInfo;
    try {
      await app.browser.execute((url) => {
        location.href = url;
      }, `http://127.0.0.1:${port}/elsewhere`);
      await new Promise((r) => setTimeout(r, 1000));
      expect(await app.browser.getUrl()).toBe("mirolune://localhost/app.html");
      expect(await app.browser.getTitle()).not.toBe("elsewhere");
    } finally {
      server.close();
    }
  });
});

describe("commands through the real bridge", () => {
  it("round-trips write_text_file and path_exists", async () => {
    const path = join(app.home, "out", "karaoke — ♪.lrc");
    const contents = "[00:01.00]line one\n[00:02.50]караоке ♪\n";
    mkdirSync(join(app.home, "out"), { recursive: true });
    expect(await invoke("path_exists", { path })).toEqual({ value: false });
    expect(await invoke("write_text_file", { path, contents })).toEqual({ value: null });
    expect(await invoke("path_exists", { path })).toEqual({ value: true });
    expect(readFileSync(path, "utf8")).toBe(contents);
  });

  it("pairs every answer with its request, asynchronous commands included", async () => {
    const existing = join(app.home, "present.lrc");
    writeFileSync(existing, "");
    const paths = Array.from({ length: 12 }, (_, i) =>
      i % 3 === 0 ? existing : join(app.home, `absent-${i}.lrc`),
    );
    const answers = await inPage<Outcome<unknown[]>>(
      app.browser,
      `(paths) => {
        const ipc = window.__MIROLUNE_IPC__;
        const calls = paths.map((path) => ipc.invoke("path_exists", { path }));
        calls.splice(5, 0, ipc.invoke("youtube_get_version", {}));
        return Promise.all(calls);
      }`,
      paths,
    );
    // The downloader beside the program answers the version on the asynchronous runtime.
    const version = execFileSync(join(dirname(PROGRAM), "yt-dlp"), ["--version"], {
      encoding: "utf8",
    }).trim();
    const expected: unknown[] = paths.map((_, i) => i % 3 === 0);
    expected.splice(5, 0, version);
    expect(answers).toEqual({ value: expected });
  });

  it("answers raw bytes as an ArrayBuffer", async () => {
    const fontBytes = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) % 256);
    const source = join(app.home, "Test Font.otf");
    writeFileSync(source, fontBytes);
    const imported = await invoke<{ id: string }>("import_custom_font", { sourcePath: source });
    if (!("value" in imported)) throw new Error(`import failed: ${imported.rejected}`);
    const answer = await inPage<Outcome<{ isArrayBuffer: boolean; bytes: number[] }>>(
      app.browser,
      `async (id) => {
        const bytes = await window.__MIROLUNE_IPC__.invoke("read_font_bytes", { id });
        return { isArrayBuffer: bytes instanceof ArrayBuffer, bytes: Array.from(new Uint8Array(bytes)) };
      }`,
      imported.value.id,
    );
    expect(answer).toEqual({ value: { isArrayBuffer: true, bytes: Array.from(fontBytes) } });
  });

  it("answers an empty raw answer as an empty ArrayBuffer", async () => {
    const folder = join(programTempFolder(app.home), "mirolune_yt");
    mkdirSync(folder, { recursive: true, mode: 0o700 }); // the host reads only from a folder no one else may enter
    const file = join(folder, "audio.m4a");
    writeFileSync(file, Uint8Array.from([1, 2, 3]));
    const answer = await inPage<Outcome<[boolean, number][]>>(
      app.browser,
      `async (path) => {
        const out = [];
        for (const offset of [0, 3]) {
          const bytes = await window.__MIROLUNE_IPC__.invoke("youtube_read_chunk", { path, offset, len: 16 });
          out.push([bytes instanceof ArrayBuffer, bytes.byteLength]);
        }
        return out;
      }`,
      file,
    );
    expect(answer).toEqual({
      value: [
        [true, 3],
        [true, 0],
      ],
    });
  });

  it("carries a raw request body byte for byte", async () => {
    const sent = await inPage<Outcome<string>>(
      app.browser,
      `async () => {
        const ipc = window.__MIROLUNE_IPC__;
        await ipc.invoke("export_temp_open", { name: "bg.png" });
        const all = Uint8Array.from({ length: 256 }, (_, i) => i);
        await ipc.invoke("export_temp_chunk", all.subarray(0, 100));
        await ipc.invoke("export_temp_chunk", all.subarray(100).buffer.slice(100));
        return ipc.invoke("export_temp_close", {});
      }`,
    );
    if (!("value" in sent)) throw new Error(`upload failed: ${sent.rejected}`);
    expect(Array.from(readFileSync(sent.value))).toEqual(Array.from({ length: 256 }, (_, i) => i));
  });

  it("rejects with plain texts: unknown commands, the grant, and the shell's address rule", async () => {
    const cases: [string, unknown, string][] = [
      ["no_such_command", {}, "Command no_such_command not found"],
      [
        "plugin:shell|execute",
        { program: "sh", args: ["-c", "true"] },
        "Command plugin:shell|execute not allowed by ACL",
      ],
      [
        "plugin:opener|open_url",
        { url: "https://example.com" },
        "Command plugin:opener|open_url not allowed by ACL",
      ],
      ["plugin:dialog|message", { message: "hi" }, "Command plugin:dialog|message not allowed by ACL"],
      [
        "plugin:shell|open",
        { path: "file:///etc/passwd" },
        "refused to open `file:///etc/passwd`: only http, https, mailto and tel addresses are opened",
      ],
      ["plugin:resources|close", { rid: 987654 }, "no resource with id 987654"],
      [
        "plugin:event|listen",
        { event: "bad name", target: { kind: "Any" }, handler: 1 },
        "invalid event name `bad name`: only letters, digits, `-`, `/`, `:` and `_` are allowed",
      ],
    ];
    for (const [name, args, text] of cases) expect(await invoke(name, args)).toEqual({ rejected: text });
  });
});

describe("events", () => {
  it("reach a listener in the order a job's worker sent them", async () => {
    const output = join(app.home, "video", "events.mov");
    mkdirSync(join(app.home, "video"), { recursive: true });
    const result = await inPage<Outcome<{ event: string; payload: unknown; ownId: boolean }[]>>(
      app.browser,
      `async (output) => {
        const ipc = window.__MIROLUNE_IPC__;
        const names = ["export://progress", "export://done", "export://error", "export://cancelled"];
        const heard = [];
        const ids = {};
        let finished;
        const done = new Promise((resolve) => { finished = resolve; });
        for (const event of names) {
          const handler = ipc.transformCallback((e) => {
            heard.push({ event: e.event, payload: e.payload, ownId: e.id === ids[e.event] });
            if (e.event !== "export://progress") finished();
          });
          ids[event] = await ipc.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
        }
        await ipc.invoke("sprite_export_begin", { args: {
          width: 64, height: 64, fps: 60, totalFrames: 600, sprites: [], outputPath: output, alpha: true,
        } });
        await ipc.invoke("sprite_export_run", {});
        await done;
        return heard;
      }`,
      output,
    );
    if (!("value" in result)) throw new Error(`export failed: ${result.rejected}`);
    const heard = result.value;
    // Each record carries the id that listening answered for its event.
    expect(heard.every((e) => e.ownId)).toBe(true);
    expect(heard.at(-1)).toEqual({ event: "export://done", payload: null, ownId: true });
    const progress = heard.slice(0, -1);
    // Several batches, so several progress events from the worker thread.
    expect(progress.length).toBeGreaterThan(1);
    expect(progress.every((e) => e.event === "export://progress")).toBe(true);
    // Two batches may round to the same percentage (small batches when few CPUs composite), but in the order
    // sent the values never fall, start at 0 and stay below 100: the end is told by "export://done".
    const values = progress.map((e) => e.payload as number);
    expect(values[0]).toBe(0);
    expect(
      values.every((v, i) => i === 0 || v >= values[i - 1]),
      values.join(" "),
    ).toBe(true);
    expect(values.at(-1)).toBeGreaterThan(0);
    expect(values.at(-1)).toBeLessThan(100);
    expect(existsSync(output)).toBe(true);
  });
});

describe("opening with the system", () => {
  async function waitForOpened(count: number): Promise<string[]> {
    await app.browser.waitUntil(async () => openedAddresses(app.home).length >= count, {
      timeout: 10_000,
      timeoutMsg: `the system opener was not asked ${count} times: ${openedAddresses(app.home).join(", ")}`,
    });
    return openedAddresses(app.home);
  }

  it("opens allowed addresses and folders through the shell and opener services", async () => {
    const before = openedAddresses(app.home).length;
    expect(await invoke("plugin:shell|open", { path: "https://example.com/link?code=AB12" })).toEqual({
      value: null,
    });
    expect(await invoke("plugin:opener|open_path", { path: app.home })).toEqual({ value: null });
    const opened = (await waitForOpened(before + 2)).slice(before);
    // The system's launcher hands a local folder to the program as its path.
    expect(opened).toEqual(["https://example.com/link?code=AB12", app.home]);
  });

  it("hands target _blank links and Ctrl or Shift clicks to the system, not the window", async () => {
    const before = openedAddresses(app.home).length;
    await app.browser.execute(() => {
      const add = (id: string, href: string, target: string) => {
        const a = document.createElement("a");
        a.id = id;
        a.href = href;
        a.target = target;
        a.textContent = id;
        a.style.cssText = "position:fixed;top:0;left:0;z-index:100000;background:#fff";
        document.body.appendChild(a);
        return a;
      };
      add("blank-link", "https://example.com/help", "_blank").click();
      add("ctrl-link", "mailto:help@example.com", "").dispatchEvent(
        new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ctrlKey: true }),
      );
      add("shift-link", "tel:+15551234", "").dispatchEvent(
        new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, shiftKey: true }),
      );
      for (const id of ["blank-link", "ctrl-link", "shift-link"]) document.getElementById(id)?.remove();
    });
    const opened = (await waitForOpened(before + 3)).slice(before);
    expect([...opened].sort()).toEqual([
      "https://example.com/help",
      "mailto:help@example.com",
      "tel:+15551234",
    ]);
    expect(await app.browser.getUrl()).toBe("mirolune://localhost/app.html");
  });
});

describe("the main window", () => {
  it("restores to 1440 × 900 and is never made smaller than 1024 × 700", async () => {
    // Xvfb has no window manager, so the window stays at its restored size instead of maximizing.
    const restored = await app.browser.getWindowRect();
    expect([restored.width, restored.height]).toEqual([1440, 900]);
    await app.browser.setWindowRect(null, null, 500, 400);
    const shrunk = await app.browser.getWindowRect();
    expect([shrunk.width, shrunk.height]).toEqual([1024, 700]);
    await app.browser.setWindowRect(null, null, 1440, 900);
  });
});

// Each dialog is built, shown and answered in turn; on a busy machine with two CPUs that took up to a minute.
describe("native file dialogs", { timeout: 180_000 }, () => {
  beforeAll(() => requireXdotool("the native dialogs' tests"));

  function showDialog(kind: "open" | "save", options: unknown): Promise<Outcome<unknown>> {
    return invoke(`plugin:dialog|${kind}`, { options });
  }

  it("answers the chosen file, or null when the dialog is cancelled", async () => {
    const folder = join(app.home, "fonts-to-pick");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "Pick Me.ttf"), "font");
    const options = {
      title: "Pick a font",
      defaultPath: folder,
      multiple: false,
      filters: [{ name: "Fonts", extensions: ["ttf", "otf", "woff", "woff2"] }],
    };
    const cancelled = showDialog("open", options);
    await answerDialog("Pick a font", "Escape");
    expect(await cancelled).toEqual({ value: null });

    const chosen = showDialog("open", options);
    await chooseInFileDialog("Pick a font", join(folder, "Pick Me.ttf"), "open");
    expect(await chosen).toEqual({ value: join(folder, "Pick Me.ttf") });
  });

  it("adds the chosen type's extension to a bare name, asking before it replaces a file", async () => {
    const folder = join(app.home, "exports");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, "KaraokeVideo.mp4"), "an earlier export");
    const options = {
      title: "Save the video",
      defaultPath: join(folder, "KaraokeVideo"),
      filters: [{ name: "MP4 Video", extensions: ["mp4"] }],
    };
    // The replace question's default answer keeps the earlier file: the call answers as cancelled.
    const kept = showDialog("save", options);
    await answerDialog("Save the video", "Return");
    await answerDialog("Replace File", "Return");
    expect(await kept).toEqual({ value: null });

    const replaced = showDialog("save", options);
    await answerDialog("Save the video", "Return");
    await answerDialog("Replace File", "alt+r");
    expect(await replaced).toEqual({ value: join(folder, "KaraokeVideo.mp4") });

    // A name given in full is asked about in the same way (the chooser's name field may also complete a bare
    // name to it, once the folder's listing arrives).
    const full = showDialog("save", { ...options, defaultPath: join(folder, "KaraokeVideo.mp4") });
    await answerDialog("Save the video", "Return");
    await answerDialog("Replace File", "Return");
    expect(await full).toEqual({ value: null });

    const fresh = showDialog("save", { ...options, defaultPath: join(folder, "Duet") });
    await answerDialog("Save the video", "Return");
    expect(await fresh).toEqual({ value: join(folder, "Duet.mp4") });

    // A dot inside the name is not the type's extension.
    const dotted = showDialog("save", { ...options, defaultPath: join(folder, "Mr. Brightside") });
    await answerDialog("Save the video", "Return");
    expect(await dotted).toEqual({ value: join(folder, "Mr. Brightside.mp4") });
  });
});
