// Loading a song or a music video as users bring them, in the window (the desktop program under Xvfb, driven by
// WebKitWebDriver) and in the web build (page/dist served on loopback to headless Chromium), in one run on the
// CPUs this process is held to. Each file is added through the timeline's empty slot of a freshly started program
// (or browser; in the window started for the first time, and started again), and the page itself notes, by its
// animation frames: the time from the file's choice to its track in the lane, to its waveform drawn, for a video
// to its first picture, the longest gap between two animation frames and the time spent in gaps over 100 ms until
// the waveform is drawn. Beside them: wall time and the CPU seconds of every process the bench started (the
// program with its web processes and the driver, or Chromium with its processes). A figure, not a test.
//
// `node loading.mjs fixtures` makes the files first (once; they are kept in the build folder);
// `node loading.mjs run BUILD` measures with BUILD/mirolune.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { preview, runnerImport } from "vite";
import { cpuSecondsUnder, repoRoot } from "./benchPage.mjs";

const [mode, buildArg = "build"] = process.argv.slice(2);
process.chdir(repoRoot);
process.env.MIROLUNE_BINARY ??= resolve(buildArg, "mirolune");

// How long, per file and road, the waveform (and a video's picture) is waited for after the choice.
const LIMIT_MS = 120_000;
const LONG_SECONDS = 300;
const load = async (path) =>
  (await runnerImport(join(repoRoot, path), { configFile: false, root: repoRoot, logLevel: "error" })).module;
const fixtures = await load("tests/desktop/media-fixtures.ts");
const { launchChromium } = await load("tests/browser/chromium.ts");

// The music video of about 200 MB: five minutes of 1080p30 H.264 High at a constant 5 Mb/s (the desktop tests' red picture
// under noise, a two-second piece encoded once and repeated without encoding again), with the song looped under it
// as AAC, its index first.
const PIECE_NAME = "piece-1080p30-cbr.mp4";
const PIECE_ARGS = [
  [
    "-f",
    "lavfi",
    "-i",
    "color=c=0xe02020:size=1920x1080:rate=30:duration=2",
    "-vf",
    "noise=alls=24:allf=t+u",
  ],
  ["-c:v", "libx264", "-preset", "superfast", "-profile:v", "high", "-pix_fmt", "yuv420p"],
  ["-b:v", "5M", "-minrate", "5M", "-maxrate", "5M", "-bufsize", "1M", "-x264-params", "nal-hrd=cbr"],
].flat();
const LONG_NAME = "video-1080p30-300s.mp4";
const LONG_ARGS = [
  ["-f", "concat", "-safe", "0", "-i", "@list", "-stream_loop", "-1", "-i", "@song"],
  ["-map", "0:v", "-map", "1:a", "-t", String(LONG_SECONDS), "-c:v", "copy"],
  ["-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-movflags", "+faststart"],
].flat();
const LONG_FOLDER = resolve(
  "build",
  `bench-media-${createHash("sha256")
    .update(JSON.stringify([fixtures.FOLDER, PIECE_ARGS, LONG_ARGS]))
    .digest("hex")
    .slice(0, 12)}`,
);

/** Makes `name` in the bench's folder once: ffmpeg writes it aside, and it takes its name only when whole. */
function made(name, args, named = {}) {
  const path = join(LONG_FOLDER, name);
  if (existsSync(path)) return path;
  mkdirSync(LONG_FOLDER, { recursive: true });
  const part = join(LONG_FOLDER, `.${process.pid}-${name}`);
  try {
    const resolved = args.map((a) => named[a] ?? a);
    execFileSync("ffmpeg", ["-hide_banner", "-v", "error", "-y", ...resolved, part], {
      stdio: ["ignore", "ignore", "inherit"],
    });
    renameSync(part, path);
  } finally {
    rmSync(part, { force: true });
  }
  return path;
}

function longVideo() {
  if (existsSync(join(LONG_FOLDER, LONG_NAME))) return join(LONG_FOLDER, LONG_NAME);
  const list = join(LONG_FOLDER, `.${process.pid}-pieces.txt`);
  const piece = made(PIECE_NAME, PIECE_ARGS);
  writeFileSync(list, `file '${piece}'\n`.repeat(LONG_SECONDS / 2));
  try {
    return made(LONG_NAME, LONG_ARGS, { "@list": list, "@song": fixtures.realMedia("song-source.wav") });
  } finally {
    rmSync(list, { force: true });
  }
}

const FILES = [
  { label: "MP3 192 kb/s, 4 min", kind: "audio", path: () => fixtures.realMedia(fixtures.REAL_SIZE.mp3) },
  { label: "M4A AAC 192 kb/s, 4 min", kind: "audio", path: () => fixtures.realMedia(fixtures.REAL_SIZE.m4a) },
  { label: "WAV, 4 min", kind: "audio", path: () => fixtures.realMedia(fixtures.REAL_SIZE.wav) },
  {
    label: "MP4 1080p30 H.264+AAC 5 Mb/s, 30 s",
    kind: "video",
    path: () => fixtures.realMedia(fixtures.REAL_SIZE.mp4_1080p30),
  },
  { label: "MP4 1080p30 H.264+AAC 5 Mb/s, 300 s", kind: "video", path: longVideo },
];

if (mode === "fixtures") {
  for (const file of FILES) file.path();
  process.exit(0);
}
if (mode !== "run") throw new Error("usage: loading.mjs fixtures | run BUILD");

/**
 * Runs in the page before the file is chosen: notes the choice (the slot's change event), then at every animation
 * frame whether the track is in its lane, whether the lane's canvas shows the waveform's bars, and for a video
 * whether the preview's element has its first picture. `window.__loading.finished` settles with what was noted
 * once the waveform (and the picture) came, an error toast showed, or the time ran out.
 */
function installRecorder(kind, limitMs) {
  const r = { frames: [], chosen: null, track: null, waveform: null, picture: null, ready: null };
  Object.assign(r, { signal: null, error: null });
  let settle;
  let drawn;
  r.finished = new Promise((done) => {
    settle = done;
  });
  // Thirty frames drawn before the choice: the page has settled, and they show how often it draws when idle.
  r.idle = new Promise((done) => {
    drawn = done;
  });
  window.__loading = r;
  // The choice: the slot's file input changes, or files are dropped on the import panel.
  for (const [type, target] of [
    ["change", "[data-media-input]"],
    ["drop", '[data-media="drop-zone"]'],
  ])
    document.addEventListener(
      type,
      (event) => {
        if (r.chosen === null && event.target.closest?.(target)) r.chosen = performance.now();
      },
      true,
    );
  // The bars are rgba(175, 80, 255, 0.35), centred on the lane: the canvas's middle row crosses each of them.
  const showsBars = (canvas) => {
    if (canvas.width === 0 || canvas.height === 0) return false;
    const row = canvas.getContext("2d").getImageData(0, canvas.height >> 1, canvas.width, 1).data;
    for (let i = 0; i < row.length; i += 4) if (row[i + 3] > 40 && row[i + 2] > row[i] + 40) return true;
    return false;
  };
  let watched = null;
  const frame = (now) => {
    r.frames.push(now);
    if (r.frames.length === 30) drawn();
    if (r.chosen !== null) {
      if (r.track === null && document.querySelector(`[data-track-header="${kind}"]`)) r.track = now;
      if (r.track !== null && r.waveform === null) {
        const lane = document.querySelector(`[data-track-lane="${kind}"]`);
        const canvas = lane?.querySelector("canvas[data-waveform]");
        if (canvas && !lane.querySelector("[data-analysing]") && showsBars(canvas)) r.waveform = now;
      }
      const video = kind === "video" ? document.querySelector('video[data-testid="master-media"]') : null;
      if (video && video !== watched) {
        watched = video;
        // The frame handed to the compositor, where the engine tells it.
        video.requestVideoFrameCallback?.((at) => {
          if (video === watched && r.picture === null) [r.picture, r.signal] = [at, "video frame callback"];
        });
      }
      if (video && r.ready === null && video.readyState >= 2) r.ready = now;
      const toast = document.querySelector('[data-toast-type="error"]');
      if (toast && r.error === null) r.error = toast.textContent;
      const pictured =
        kind !== "video" ||
        r.picture !== null ||
        (r.ready !== null && !("requestVideoFrameCallback" in HTMLVideoElement.prototype));
      if ((r.waveform !== null && pictured) || r.error !== null || now - r.chosen > limitMs) {
        // Where no frame callback came, the first frame drawn once the element had its current picture.
        if (r.picture === null && r.ready !== null) [r.picture, r.signal] = [r.ready, "current data"];
        const { frames, chosen, track, waveform, picture, signal, error } = r;
        settle({ frames, chosen, track, waveform, picture, signal, error, origin: performance.timeOrigin });
        return;
      }
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const idleScript = (done) => window.__loading.idle.then(done);
// Answers within 30 s (null when the page has not finished yet): the driver's requests time out after two minutes.
const waitScript = (done) =>
  Promise.race([window.__loading.finished, new Promise((later) => setTimeout(later, 30_000, null))]).then(
    done,
  );

/** Chooses the file, waits for the page's notes, and adds wall time and the CPU seconds of every process started. */
async function measure(choose, wait) {
  const cpu0 = cpuSecondsUnder();
  const wall0 = performance.now();
  const epoch0 = Date.now();
  await choose();
  const notes = await wait();
  const wall = (performance.now() - wall0) / 1000;
  // The page's clock counts from its time origin, on the same system clock.
  const handed = (notes.origin + notes.chosen - epoch0) / 1000;
  return { ...notes, wall, handed, cpu: cpuSecondsUnder() - cpu0 };
}

// A program started on a machine where an earlier start made the GL driver's cache of compiled shaders and the
// media framework's plugin registry, as a returning user's. The desktop tests start every program with neither (a
// fresh home, the shader cache off), as on a new user's first start, when the software GL rasterizer compiles
// each shader the engine's compositor needs as it first needs it.
const warmFolder = mkdtempSync(join(tmpdir(), "mirolune-bench-warm-"));
const WARM_ENV = {
  MESA_SHADER_CACHE_DISABLE: "false",
  MESA_SHADER_CACHE_DIR: join(warmFolder, "shaders"),
  GST_REGISTRY: join(warmFolder, "gstreamer-registry.bin"),
};

// In the window a file reaches the page through the slot's file input set by the driver (the shell does not know
// the file's path, and the page hands it over in chunks; chosen in the window's own dialog, which the driver cannot
// open, the shell copies it itself).
async function inWindow(file, path, env = {}) {
  const app = await load("tests/desktop/app.ts");
  const desktop = await app.startApp(undefined, env);
  try {
    const b = desktop.browser;
    await app.asReturningUser(b);
    const slot = b.$(`[data-timeline] [data-media-input="${file.kind}"]`);
    await slot.waitForExist({ timeout: 20_000 });
    const viewport = await b.execute(() => ({ width: window.innerWidth, height: window.innerHeight }));
    await b.execute(installRecorder, file.kind, LIMIT_MS);
    await b.setTimeout({ script: 60_000 });
    await b.executeAsync(idleScript);
    const notes = await measure(
      () => slot.addValue(path),
      async () => {
        for (;;) {
          const notes = await b.executeAsync(waitScript);
          if (notes !== null) return notes;
        }
      },
    );
    return { ...notes, viewport };
  } finally {
    await desktop.close();
  }
}

// Or the file is dropped on the import panel from another program: the shell hands the page's input for a drop's
// files their paths, as its own dialog would. Without the driver, under which the engine answers the page's file
// choosers itself; the page is reached through the engine's remote inspector.
async function droppedInWindow(file, path) {
  const { startInspectedApp } = await load("tests/desktop/inspectedApp.ts");
  const { dropFiles } = await load("tests/desktop/dragFiles.ts");
  const desktop = await startInspectedApp(`[data-timeline] [data-media-input="${file.kind}"]`);
  try {
    const p = desktop.page;
    const viewport = await p.execute(() => ({ width: window.innerWidth, height: window.innerHeight }));
    await p.execute(() => document.querySelector('[data-tour-target="import-media"]').click());
    await p.waitUntil(() => p.execute(() => document.querySelector('[data-media="drop-zone"]') !== null), {
      timeout: 10_000,
      timeoutMsg: "the import panel never opened",
    });
    await p.execute(installRecorder, file.kind, LIMIT_MS);
    await p.execute(() => window.__loading.idle);
    const notes = await measure(
      () => dropFiles(p, desktop.pid, [path], '[data-media="drop-zone"]'),
      () => p.execute(() => window.__loading.finished),
    );
    return { ...notes, viewport };
  } finally {
    await desktop.close();
  }
}

async function inChromium(file, path, origin, viewport) {
  const browser = await launchChromium();
  try {
    const context = await browser.newContext({ viewport });
    await context.addInitScript(() => {
      localStorage.setItem("mirolune-lang", "en");
      localStorage.setItem("mirolune-onboarding-tour-seen", "1");
    });
    const page = await context.newPage();
    await page.goto(`${origin}/app.html`, { waitUntil: "domcontentloaded" });
    const slot = page.locator(`[data-timeline] [data-media-input="${file.kind}"]`).first();
    await slot.waitFor({ state: "attached", timeout: 20_000 });
    await page.evaluate(`(${installRecorder})(${JSON.stringify(file.kind)}, ${LIMIT_MS})`);
    await page.evaluate(() => window.__loading.idle);
    return await measure(
      () => slot.setInputFiles(path),
      () => page.evaluate(() => window.__loading.finished),
    );
  } finally {
    await browser.close();
  }
}

/** The figures of one run, in seconds from the file's choice, with the frame gaps until the waveform. */
function figures(n) {
  const since = (t) => (t === null ? null : (t - n.chosen) / 1000);
  const end = n.waveform ?? n.frames.at(-1);
  let longest = 0;
  let over100 = 0;
  for (let i = 1; i < n.frames.length; i++) {
    const [a, b] = [n.frames[i - 1], n.frames[i]];
    if (b <= n.chosen || a >= end) continue;
    longest = Math.max(longest, b - a);
    if (b - a > 100) over100 += b - a;
  }
  const idle = n.frames.filter((t) => t < n.chosen);
  return {
    idleFrameMs: idle.length > 2 ? (idle.at(-1) - idle[0]) / (idle.length - 1) : null,
    track: since(n.track),
    waveform: since(n.waveform),
    picture: since(n.picture),
    signal: n.signal,
    longest,
    over100: over100 / 1000,
    wall: n.wall,
    handed: n.handed,
    cpu: n.cpu,
    error: n.error,
  };
}

const dist = join(repoRoot, "page/dist");
if (!existsSync(join(dist, "app.html"))) throw new Error(`${dist} has no app.html: run make build first`);
const server = await preview({
  configFile: join(repoRoot, "page/vite.config.ts"),
  preview: { host: "127.0.0.1", port: 0, strictPort: false },
  logLevel: "error",
});
const origin = `http://127.0.0.1:${server.httpServer.address().port}`;

const cpuList = execFileSync("taskset", ["-cp", String(process.pid)], { encoding: "utf8" })
  .split(":")
  .at(-1)
  .trim();
console.log(
  "each file added through the timeline's empty slot (or dropped on the import panel) of a fresh program; " +
    `every process on CPUs ${cpuList} (load average ${loadavg()[0].toFixed(1)} on the machine's ${cpus().length})`,
);
const rows = [];
try {
  // Earlier starts that load a song and a video make the caches the warm road's programs find.
  for (const file of [FILES[0], FILES[3]]) await inWindow(file, file.path(), WARM_ENV);
  for (const file of FILES) {
    const path = file.path();
    // Both roads read the file from the page cache.
    readFileSync(path);
    const mb = statSync(path).size / 1e6;
    const run = async (road, go) => {
      try {
        const notes = await go();
        return { road, viewport: notes.viewport, ...figures(notes) };
      } catch (error) {
        return { road, failed: error instanceof Error ? error.message.split("\n")[0] : String(error) };
      }
    };
    const desktop = await run("window", () => inWindow(file, path));
    const warm = await run("warm", () => inWindow(file, path, WARM_ENV));
    const dropped = await run("dropped", () => droppedInWindow(file, path));
    const viewport = desktop.viewport ?? { width: 1440, height: 900 };
    const browser = await run("Chromium", () => inChromium(file, path, origin, viewport));
    rows.push({ file, mb, runs: [desktop, warm, dropped, browser] });
  }
} finally {
  await server.close();
  rmSync(warmFolder, { recursive: true, force: true });
}

const s = (x, digits = 2) => (x === null || x === undefined ? "-" : x.toFixed(digits));
console.log(
  "\nfile                                   MB  road      track s  waveform s  picture s  longest gap ms  gaps>100ms s  wall s  CPU s  handed s",
);
for (const { file, mb, runs } of rows) {
  for (const r of runs) {
    const head = `${file.label.padEnd(36)} ${mb.toFixed(0).padStart(4)}  ${r.road.padEnd(8)}`;
    if (r.failed) {
      console.log(`${head}  did not finish: ${r.failed}`);
      continue;
    }
    console.log(
      `${head}  ${s(r.track).padStart(7)}  ${s(r.waveform).padStart(10)}  ${s(r.picture).padStart(9)}  ` +
        `${s(r.longest, 0).padStart(14)}  ${s(r.over100).padStart(12)}  ${s(r.wall, 1).padStart(6)}  ${s(r.cpu, 1).padStart(5)}  ${s(r.handed).padStart(8)}` +
        (r.error ? `  error: ${r.error}` : "") +
        (r.waveform === null && !r.error ? `  (no waveform within ${LIMIT_MS / 1000} s)` : ""),
    );
  }
}
const signals = [
  ...new Set(rows.flatMap(({ runs }) => runs.map((r) => r.signal && `${r.road}: ${r.signal}`))),
];
console.log(
  "\ntimes from the file's choice to the first animation frame that shows it; gaps between animation frames from the\n" +
    "choice until the waveform is drawn (a page that keeps up draws every 16.7 ms); wall time and CPU seconds (the\n" +
    "program with its web processes and the driver, or Chromium with its processes) from the driver's choice until\n" +
    "the page said so; handed: from the driver's choice to the page's change event. window: the slot's input set by\n" +
    "the driver (the page hands the file over), in a program started for the first time; warm: the same in a program\n" +
    "started again (the GL shader cache and the media plugin registry made by earlier starts); dropped: dragged from\n" +
    "another program onto the import panel in the window, first start, without the driver (the page reads the file\n" +
    "from its path, the shell copies it); times from the drop.",
);
const idle = (road) => {
  const ms = rows.flatMap(({ runs }) =>
    runs.filter((r) => r.road === road && r.idleFrameMs).map((r) => r.idleFrameMs),
  );
  return ms.length > 0 ? `${(ms.reduce((a, b) => a + b) / ms.length).toFixed(1)} ms` : "-";
};
console.log(`mean frame interval before the choice: window ${idle("window")}, Chromium ${idle("Chromium")}`);
console.log(`a video's first picture by: ${signals.filter(Boolean).join("; ") || "-"}`);
console.log("goals for the 300 s video: its track in the lane within 1 s, its first picture within 3 s");
