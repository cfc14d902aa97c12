import { beforeEach, expect, test, vi } from "vitest";
import { useExportStore } from "../../../page/export/exportStore";

const store = () => useExportStore.getState();

beforeEach(() => {
  store().begin();
  store().finish();
});

test("progress never goes back between begins and is capped at 100", () => {
  store().begin();
  store().setProgress(40);
  store().setProgress(35.6);
  expect(store().progress).toBe(40);
  store().begin();
  store().setProgress(35.6);
  expect(store().progress).toBe(36);
  store().setProgress(250);
  expect(store().progress).toBe(100);
});

test("cancel flag lasts until the next begin; fail and finish end the export", () => {
  store().begin();
  store().requestCancel();
  expect([store().isCancelled(), store().isCancelling]).toEqual([true, true]);
  store().fail();
  expect(store()).toMatchObject({ hasError: true, isExporting: false, isCancelling: false });
  expect(store().isCancelled()).toBe(true);
  store().begin();
  expect(store()).toMatchObject({ isExporting: true, hasError: false, progress: 0 });
  expect(store().isCancelled()).toBe(false);
  store().setProgress(70);
  store().finish();
  expect(store()).toMatchObject({ isExporting: false, progress: 70 });
});

test("the output folder is remembered in local storage, and a storage failure is swallowed", () => {
  store().setOutputDir("/home/u/Videos");
  expect(localStorage.getItem("mirolune-export-output-dir")).toBe("/home/u/Videos");
  store().clearOutputDir();
  expect(localStorage.getItem("mirolune-export-output-dir")).toBeNull();

  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("quota", "QuotaExceededError");
  });
  vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
    throw new DOMException("denied", "SecurityError");
  });
  store().setOutputDir("D:\\Out");
  expect(store().outputDir).toBe("D:\\Out");
  store().clearOutputDir();
  expect(store().outputDir).toBeNull();
});

test("the folder stored by an earlier run is read at start-up", async () => {
  localStorage.setItem("mirolune-export-output-dir", "/srv/out");
  vi.resetModules();
  const fresh = await import("../../../page/export/exportStore");
  expect(fresh.useExportStore.getState().outputDir).toBe("/srv/out");
});
