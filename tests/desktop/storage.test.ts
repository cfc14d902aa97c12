// The web view's storage outlives the program: local storage and IndexedDB in a folder beside the application
// data folder.
import { existsSync, mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import { type DesktopApp, inPage, programTempFolder, startApp } from "./app";

let app: DesktopApp | undefined;
let home: string | undefined;

afterAll(async () => {
  await app?.close();
  if (home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
});

const writeStorage = `async () => {
  localStorage.setItem("mirolune.language", "vi");
  const db = await new Promise((done, failed) => {
    const open = indexedDB.open("mirolune-media", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("files");
    open.onsuccess = () => done(open.result);
    open.onerror = () => failed(String(open.error));
  });
  await new Promise((done, failed) => {
    const tx = db.transaction("files", "readwrite");
    tx.objectStore("files").put(new Uint8Array([1, 2, 3]), "song.m4a");
    tx.oncomplete = done;
    tx.onerror = () => failed(String(tx.error));
  });
  db.close();
  return true;
}`;

const readStorage = `async () => {
  const db = await new Promise((done, failed) => {
    const open = indexedDB.open("mirolune-media", 1);
    open.onsuccess = () => done(open.result);
    open.onerror = () => failed(String(open.error));
  });
  const stored = await new Promise((done, failed) => {
    const get = db.transaction("files").objectStore("files").get("song.m4a");
    get.onsuccess = () => done(get.result ? Array.from(get.result) : null);
    get.onerror = () => failed(String(get.error));
  });
  db.close();
  return { language: localStorage.getItem("mirolune.language"), stored };
}`;

it("keeps local storage and IndexedDB across a restart", async () => {
  app = await startApp();
  home = app.home;
  expect(await inPage(app.browser, writeStorage)).toEqual({ value: true });
  await app.close({ keepHome: true });
  app = undefined;
  // The storage has a folder of its own, apart from the application data folder (fonts, downloader).
  expect(existsSync(join(home, "data", "com.mirolune.app.webview"))).toBe(true);
  expect(existsSync(join(home, "data", "com.mirolune.app", "webview"))).toBe(false);

  app = await startApp(home);
  expect(await inPage(app.browser, readStorage)).toEqual({ value: { language: "vi", stored: [1, 2, 3] } });
});

it("moves storage that an earlier version kept inside the application data folder beside it, keeping it whole", async () => {
  await app?.close({ keepHome: true });
  app = undefined;
  const data = join(home ?? "", "data");
  mkdirSync(join(data, "com.mirolune.app"), { recursive: true });
  renameSync(join(data, "com.mirolune.app.webview"), join(data, "com.mirolune.app", "webview"));

  app = await startApp(home);
  expect(await inPage(app.browser, readStorage)).toEqual({ value: { language: "vi", stored: [1, 2, 3] } });
  expect(existsSync(join(data, "com.mirolune.app", "webview"))).toBe(false);
  expect(existsSync(join(data, "com.mirolune.app.webview"))).toBe(true);
});

it("removes what an interrupted YouTube import left behind once the window is up", async () => {
  await app?.close({ keepHome: true });
  app = undefined;
  const leftovers = join(programTempFolder(home ?? ""), "mirolune_yt");
  mkdirSync(join(leftovers, "nested"), { recursive: true });
  writeFileSync(join(leftovers, "nested", "partial.m4a.part"), "partial download");
  app = await startApp(home);
  await app.browser.waitUntil(async () => !existsSync(leftovers), {
    timeout: 10_000,
    timeoutMsg: "the import folder of an earlier run is still there",
  });
});
