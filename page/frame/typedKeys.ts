// Keys typed before a click can reach the page after it. The window's engine hands the page a key only once the
// page has handled the one before, while a click goes its own way: when the page's thread stood still while keys
// were coming, a click made after the last of them is handled before those still waiting, and an action that
// reads the typed text would read it cut. Such an action runs through `afterTypedKeys`: once no key has come
// for `KEYS_SETTLED_MS` of a page that kept up (its timers ran on time, so a waiting key would have come), or at
// once when a key made after the click comes (keys come in the order they were made). Its button keeps the
// keyboard's focus where it was (`keepTypingFocus`): keys typed before the press but handed on after it still go
// to the text box, not to the button (where a space or a return would press it again).

/** How long a page that keeps up must go without a key before the keys typed so far count as all come. */
export const KEYS_SETTLED_MS = 150;
// The watch's step, and a step this much late means the page's thread stood still meanwhile.
const STEP_MS = 10;
const HELD_MS = 50;

interface Waiting {
  /** The click's time, on the clock of the events' `timeStamp`. */
  clickStamp: number;
  run: () => void;
}

let watching = false;
let lastKeyAt = Number.NEGATIVE_INFINITY;
const waiting = new Set<Waiting>();

function settle(entry: Waiting): void {
  if (!waiting.delete(entry)) return;
  entry.run();
}

function watchKeys(): void {
  if (watching) return;
  watching = true;
  window.addEventListener(
    "keydown",
    (event) => {
      lastKeyAt = performance.now();
      // A key made after the click: every key made before it has come. The action runs before this key's text.
      for (const entry of [...waiting]) if (event.timeStamp > entry.clickStamp) settle(entry);
    },
    { capture: true },
  );
}

/**
 * Runs `action` once the keys typed before the click stamped `clickStamp` (an event's `timeStamp`) have reached
 * the page.
 */
export function afterTypedKeys(clickStamp: number, action: () => void): void {
  watchKeys();
  const entry: Waiting = { clickStamp, run: action };
  waiting.add(entry);
  let step = performance.now();
  let keptUpSince = step;
  const look = () => {
    if (!waiting.has(entry)) return;
    const now = performance.now();
    if (now - step > HELD_MS) keptUpSince = now;
    step = now;
    if (now - Math.max(keptUpSince, lastKeyAt) >= KEYS_SETTLED_MS) settle(entry);
    else setTimeout(look, STEP_MS);
  };
  setTimeout(look, STEP_MS);
}

/** A press on a button whose action reads the typed text: the keyboard's focus stays where the keys go. */
export function keepTypingFocus(event: { preventDefault(): void }): void {
  event.preventDefault();
}
