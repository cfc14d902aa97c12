// @vitest-environment node
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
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

  it("reads a copy served on loopback whole, asking that no cache keep it", async () => {
    const bytes = new Uint8Array(5 * 1024 * 1024 + 7).map((_, i) => i % 253);
    const asked: Record<string, string | string[] | undefined>[] = [];
    const server = createServer((request, response) => {
      asked.push(request.headers);
      response.writeHead(200, { "Content-Length": bytes.length, "Cache-Control": "no-store" });
      response.end(bytes);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    try {
      const read = await readBlob(`http://127.0.0.1:${(server.address() as AddressInfo).port}/token/copy`);
      if (!("blob" in read)) throw new Error(read.error);
      const back = new Uint8Array(await read.blob.arrayBuffer());
      expect(back.length).toBe(bytes.length);
      expect(back.every((byte, i) => byte === bytes[i])).toBe(true);
      // A request no cache may keep says so (the engine gathers one it may keep in memory as it arrives).
      expect(asked.map((headers) => [headers.pragma, headers["cache-control"]])).toEqual([
        ["no-cache", "no-cache"],
      ]);
    } finally {
      server.close();
    }
  });
});
