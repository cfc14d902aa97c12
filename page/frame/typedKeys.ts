// Keys typed before a click can reach the page after it. The window's engine hands the page a key only once the
// page has handled the one before, while a click goes its own way: when the page's thread stood still while keys
// were coming, a click made after the last of them is handled before those still waiting, and an action that
// reads the typed text would read it cut. Such an action runs through `afterTypedKeys`: once no key has come
// for `KEYS_SETTLED_MS` of a page that kept up (its timers ran on time, so a waiting key would have come), or at
// once when a key made after the click comes (keys come in the order they were made). The window itself can fall
// behind too, on a busy machine, with the page free: its keys then come late after their making, and some apart by
// more than `KEYS_SETTLED_MS`; the action then also waits for `QUEUED_SETTLED_MS` after a key that came late. Its
// button keeps the keyboard's focus where it was (`keepTypingFocus`): keys typed before the press but handed on
// after it still go to the text box, not to the button (where a space or a return would press it again).

/** How long a page that keeps up must go without a key before the keys typed so far count as all come. */
export const KEYS_SETTLED_MS = 150;
/** How long without a key after a key that came late: the window is still handing on keys it holds. */
export const QUEUED_SETTLED_MS = 600;
// A key came late when it came this much later after its making than the promptest key did. A key's stamp and
// the page's clock are apart by a constant of their own (tens of ms in the window), so only the difference counts.
const LATE_MS = 100;
// The watch's step, and a step this much late means the page's thread stood still meanwhile.
const STEP_MS = 10;
const HELD_MS = 50;

interface Waiting {
  /** The click's time, on the clock of the events' `timeStamp`. */
  clickStamp: number;
  run: () => void;
}

let lastKeyAt = Number.NEGATIVE_INFINITY;
let promptestLag = Number.POSITIVE_INFINITY;
let lastKeyLate = false;
const waiting = new Set<Waiting>();

function settle(entry: Waiting): void {
  if (!waiting.delete(entry)) return;
  entry.run();
}

function watchKeys(): void {
  window.addEventListener(
    "keydown",
    (event) => {
      lastKeyAt = performance.now();
      const lag = lastKeyAt - event.timeStamp;
      promptestLag = Math.min(promptestLag, lag);
      lastKeyLate = lag - promptestLag > LATE_MS;
      // A key made after the click: every key made before it has come. The action runs before this key's text.
      for (const entry of [...waiting]) if (event.timeStamp > entry.clickStamp) settle(entry);
    },
    { capture: true },
  );
}
// From the start: how promptly keys come is known from the keys typed before any click.
if (typeof window !== "undefined") watchKeys();

/**
 * Runs `action` once the keys typed before the click stamped `clickStamp` (an event's `timeStamp`) have reached
 * the page.
 */
export function afterTypedKeys(clickStamp: number, action: () => void): void {
  const entry: Waiting = { clickStamp, run: action };
  waiting.add(entry);
  let step = performance.now();
  let keptUpSince = step;
  const look = () => {
    if (!waiting.has(entry)) return;
    const now = performance.now();
    if (now - step > HELD_MS) keptUpSince = now;
    step = now;
    const quiet = now - Math.max(keptUpSince, lastKeyAt) >= KEYS_SETTLED_MS;
    if (quiet && (!lastKeyLate || now - lastKeyAt >= QUEUED_SETTLED_MS)) settle(entry);
    else setTimeout(look, STEP_MS);
  };
  setTimeout(look, STEP_MS);
}

/** A press on a button whose action reads the typed text: the keyboard's focus stays where the keys go. */
export function keepTypingFocus(event: { preventDefault(): void }): void {
  event.preventDefault();
}
