// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readBlob } from "../../../page/media/blobReader";

describe("a blob read into memory", () => {
  it("keeps every byte of a blob across the parts it is made of", async () => {
    // 9 MiB and a few bytes: three parts of about 4 MiB.
    const bytes = new Uint8Array(9 * 1024 * 1024 + 5).map((_, i) => i % 251);
    // A blob whose bytes come in pieces of a little over 1 MiB, as the engine streams a stored one.
    const PIECE = 1024 * 1024 + 3;
    let at = 0;
    const stored = {
      stream: () =>
        new ReadableStream<Uint8Array>({
          pull(controller) {
            if (at >= bytes.length) return controller.close();
            controller.enqueue(bytes.slice(at, at + PIECE));
            at += PIECE;
          },
        }),
    } as Blob;
    const read = await readBlob(stored);
    if (!("blob" in read)) throw new Error(read.error);
    const back = new Uint8Array(await read.blob.arrayBuffer());
    expect(back.length).toBe(bytes.length);
    expect(back.every((byte, i) => byte === bytes[i])).toBe(true);
  });

  it("answers an empty blob for an empty one, and an error for one that cannot be read", async () => {
    const empty = await readBlob(new Blob([]));
    expect("blob" in empty && empty.blob.size).toBe(0);
    const broken = { stream: () => new ReadableStream({ pull: (c) => c.error(new Error("gone")) }) } as Blob;
    expect(await readBlob(broken)).toEqual({ error: "Error: gone" });
  });
});
