// How the window draws on a machine without a GPU driver, as under Xvfb here: the program finds that the GL it
// would draw with is a software rasterizer, says so, and has the engine paint on the CPU, where its GPU
// painting threads are not started (with them, the page ended now and then in the engine's GPU resource cache
// or inside the rasterizer). A choice the user made in the environment stands.
// There the page is asked to reduce motion: every frame of an endless animation (the media button pulsing
// while there is no media) kept the rasterizer busy on all the cores, and the page's own thread waited.
// Needs a machine without a render node: with one, the engine draws through it and what it draws with depends
// on the GPU there.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { afterEach, expect, it } from "vitest";
import { asReturningUser, type DesktopApp, startApp, webProcessPids } from "./app";

const CPU_PAINTING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
// The engine's name for its threads that paint page layers with GL.
const GPU_PAINTER = "SkiaGPUWorker";

let app: DesktopApp | undefined;

afterEach(async () => {
  await app?.close();
  app = undefined;
});

function environment(pid: number): Map<string, string> {
  const entries = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").filter(Boolean);
  return new Map(
    entries.map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]),
  );
}

function threadNames(pid: number): string[] {
  return readdirSync(`/proc/${pid}/task`).map((tid) => {
    try {
      return readFileSync(`/proc/${pid}/task/${tid}/comm`, "utf8").trim();
    } catch {
      return ""; // the thread ended meanwhile
    }
  });
}

// The render nodes the engine could draw through.
const renderNodes = existsSync("/dev/dri")
  ? readdirSync("/dev/dri").filter((name) => name.startsWith("renderD"))
  : [];

const CASES: { user: string; env: Record<string, string>; cpuPainting: string; gpuPainters: boolean }[] = [
  { user: "nothing", env: {}, cpuPainting: "1", gpuPainters: false },
  { user: `${CPU_PAINTING}=0`, env: { [CPU_PAINTING]: "0" }, cpuPainting: "0", gpuPainters: true },
];

it.for(CASES)(
  "with software GL and the user having set $user, the engine paints on the CPU unless the user chose otherwise",
  { timeout: 90_000 },
  async ({ env, cpuPainting, gpuPainters }, context) => {
    if (renderNodes.length > 0) {
      const why = `this machine has a render node (${renderNodes.join(", ")}): drawing with software GL is not tested`;
      console.warn(why);
      context.skip(why);
    }
    app = await startApp(undefined, env);
    // The editor with its timeline and canvases has been painted once it stands.
    await asReturningUser(app.browser, { ready: "[data-timeline]" });
    expect(app.stderr()).toMatch(/drawing on the CPU: this machine's GL is a software rasterizer \(llvmpipe/);
    const [webProcess] = webProcessPids(app.pid);
    expect(webProcess, "the window's web process").toBeDefined();
    expect(environment(webProcess).get(CPU_PAINTING)).toBe(cpuPainting);
    const names = threadNames(webProcess);
    expect(names.includes(GPU_PAINTER), `threads of the web process: ${[...new Set(names)].join(", ")}`).toBe(
      gpuPainters,
    );
    const motion = await app.browser.execute(() => ({
      reduce: matchMedia("(prefers-reduced-motion: reduce)").matches,
      endless: document
        .getAnimations()
        .filter(
          (a) => a.playState === "running" && a.effect?.getTiming().iterations === Number.POSITIVE_INFINITY,
        )
        .map((a) => (a as CSSAnimation).animationName ?? "?"),
    }));
    expect(motion).toEqual({ reduce: true, endless: [] });
  },
);
