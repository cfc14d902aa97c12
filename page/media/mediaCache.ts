// The page's media database: every added media file, kept by name so a project file can find it again.
import { isDesktop } from "../frame/bridge";
import { readBlobInWorker } from "./blobReader";

const DB_NAME = "mirolune-media";
const DB_VERSION = 1;
const STORE = "files";

// A record keeps the file's data with the identity the peaks cache key is made of. Browsers store the
// blob by reference; rebuilding the File on read keeps its name, type and modification time even where
// a stored File comes back as a plain Blob.
interface StoredMediaFile {
  name: string;
  type: string;
  lastModified: number;
  blob: Blob;
}

export function openMediaCache(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, DB_VERSION);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

export async function cacheMediaFile(file: File): Promise<void> {
  const db = await openMediaCache();
  try {
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction(STORE, "readwrite");
      const record: StoredMediaFile = {
        name: file.name,
        type: file.type,
        lastModified: file.lastModified,
        blob: file,
      };
      tx.objectStore(STORE).put(record, file.name);
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

export async function getCachedMediaFile(name: string): Promise<File | null> {
  const db = await openMediaCache();
  try {
    const record = await new Promise<StoredMediaFile | undefined>((resolve, reject) => {
      const request = db.transaction(STORE, "readonly").objectStore(STORE).get(name);
      request.onsuccess = () => resolve(request.result as StoredMediaFile | undefined);
      request.onerror = () => reject(request.error);
    });
    if (!record) return null;
    // In the desktop program the stored blob is read into memory (on a worker: see blobReader): its web view serves
    // an object address of a blob that still lives in the database to media elements only, so fetching it (the
    // export's sound mixdown) fails. A browser fetches it as it is.
    const read = isDesktop() ? await readBlobInWorker(record.blob) : null;
    const data = read !== null && "blob" in read ? read.blob : null;
    return new File([data ?? record.blob], record.name, {
      type: record.type,
      lastModified: record.lastModified,
    });
  } finally {
    db.close();
  }
}
