// @vitest-environment node
// Node's Blob survives the database's structured clone, as a browser's does; jsdom's does not.
import { beforeEach, describe, expect, it } from "vitest";
import { cacheMediaFile, getCachedMediaFile, openMediaCache } from "../../../page/media/mediaCache";

// The shared set-up clears page storage after each test; Node has none.
(globalThis as { localStorage?: Pick<Storage, "clear"> }).localStorage ??= { clear: () => {} };

function deleteDatabase(): Promise<"deleted" | "blocked"> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase("mirolune-media");
    request.onsuccess = () => resolve("deleted");
    request.onblocked = () => resolve("blocked");
    request.onerror = () => reject(request.error);
  });
}

beforeEach(async () => {
  await deleteDatabase();
});

describe("media cache", () => {
  it("gives back a stored file with its name, type, modification time and bytes", async () => {
    await cacheMediaFile(new File(["song bytes"], "song.mp3", { type: "audio/mpeg", lastModified: 1234 }));
    const file = await getCachedMediaFile("song.mp3");
    expect(file).toBeInstanceOf(File);
    expect([file?.name, file?.type, file?.lastModified, file?.size]).toEqual([
      "song.mp3",
      "audio/mpeg",
      1234,
      10,
    ]);
    expect(await file?.text()).toBe("song bytes");
  });

  it("replaces a file of the same name and answers null for a name never stored", async () => {
    await cacheMediaFile(new File(["old"], "take.wav", { type: "audio/wav", lastModified: 1 }));
    await cacheMediaFile(new File(["newer"], "take.wav", { type: "audio/wav", lastModified: 2 }));
    const file = await getCachedMediaFile("take.wav");
    expect([await file?.text(), file?.lastModified]).toEqual(["newer", 2]);
    expect(await getCachedMediaFile("missing.wav")).toBeNull();
  });

  it("creates the one store and closes the database after every call", async () => {
    await cacheMediaFile(new File(["x"], "a.mp4", { type: "video/mp4" }));
    await getCachedMediaFile("a.mp4");
    const db = await openMediaCache();
    expect([db.version, [...db.objectStoreNames]]).toEqual([1, ["files"]]);
    db.close();
    // An open connection would block the deletion.
    expect(await deleteDatabase()).toBe("deleted");
  });

  it("rejects when the database cannot be opened", async () => {
    await new Promise<void>((resolve) => {
      const request = indexedDB.open("mirolune-media", 2);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
    });
    await expect(getCachedMediaFile("song.mp3")).rejects.toMatchObject({ name: "VersionError" });
    await expect(cacheMediaFile(new File(["x"], "song.mp3"))).rejects.toMatchObject({ name: "VersionError" });
  });
});
