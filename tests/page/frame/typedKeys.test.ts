import { describe, expect, it } from "vitest";
import { afterTypedKeys, KEYS_SETTLED_MS, QUEUED_SETTLED_MS } from "../../../page/frame/typedKeys";

/** A key as the window hands it on, made at `stamp` on the events' clock. */
function key(stamp: number): void {
  const event = new KeyboardEvent("keydown", { key: "a", bubbles: true });
  Object.defineProperty(event, "timeStamp", { value: stamp });
  document.body.dispatchEvent(event);
}

/** Runs `afterTypedKeys` for a click made now; resolves with the time the action ran. */
function clickNow(): { clickStamp: number; ran: Promise<number>; hasRun: () => boolean } {
  const clickStamp = performance.now();
  let runAt: number | null = null;
  let done: (at: number) => void = () => {};
  const ran = new Promise<number>((resolve) => {
    done = resolve;
  });
  afterTypedKeys(clickStamp, () => {
    runAt = performance.now();
    done(runAt);
  });
  return { clickStamp, ran, hasRun: () => runAt !== null };
}

const standStill = (ms: number) => {
  const end = performance.now() + ms;
  while (performance.now() < end);
};

describe("an action after the keys typed before its click", () => {
  it("runs once the page has kept up for a while with no key", async () => {
    const click = clickNow();
    expect(click.hasRun()).toBe(false);
    expect((await click.ran) - click.clickStamp).toBeGreaterThanOrEqual(KEYS_SETTLED_MS);
  });

  it("waits while keys made before the click keep coming", async () => {
    const click = clickNow();
    let lastKeyAt = 0;
    for (let i = 0; i < 8; i++) {
      await new Promise((r) => setTimeout(r, 40));
      key(click.clickStamp - 1);
      lastKeyAt = performance.now();
    }
    expect((await click.ran) - lastKeyAt).toBeGreaterThanOrEqual(KEYS_SETTLED_MS);
  });

  it("waits longer after a key that came late, with the page free: the window is still handing on keys", async () => {
    key(performance.now()); // a key that came as it was made
    const click = clickNow();
    // Made half a second before it came, before the click.
    key(performance.now() - 500);
    const lateKeyAt = performance.now();
    await new Promise((r) => setTimeout(r, KEYS_SETTLED_MS * 2));
    expect(click.hasRun()).toBe(false);
    expect((await click.ran) - lateKeyAt).toBeGreaterThanOrEqual(QUEUED_SETTLED_MS);
    // A key that came as it was made: the keys held have all come.
    const second = clickNow();
    key(performance.now() - 10);
    const promptKeyAt = performance.now();
    expect((await second.ran) - promptKeyAt).toBeLessThan(QUEUED_SETTLED_MS);
  });

  it("counts no time in which the page stood still: a waiting key could not come then", async () => {
    const click = clickNow();
    standStill(KEYS_SETTLED_MS * 2);
    const keptUpFrom = performance.now();
    expect((await click.ran) - keptUpFrom).toBeGreaterThanOrEqual(KEYS_SETTLED_MS);
  });

  it("runs at once, before that key's text, when a key made after the click comes", () => {
    const click = clickNow();
    // What the text box would see of the action as each key reaches it.
    const seen: string[] = [];
    const textBox = () => seen.push(click.hasRun() ? "confirmed" : "typing");
    document.body.addEventListener("keydown", textBox);
    key(click.clickStamp - 1);
    key(click.clickStamp + 5);
    document.body.removeEventListener("keydown", textBox);
    expect(seen).toEqual(["typing", "confirmed"]);
  });
});
