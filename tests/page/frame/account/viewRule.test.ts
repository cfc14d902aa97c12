import { expect, test } from "vitest";
import type { AuthView } from "../../../../page/frame/account/providers";
import { resolveAuthView } from "../../../../page/frame/account/viewRule";

// [asked, desktop, signed in, session pending] -> shown (undefined: closed, null: nothing while pending)
test.each<[AuthView | null, boolean, boolean, boolean, AuthView | null | undefined]>([
  [null, false, true, false, undefined],
  [null, true, false, false, undefined],
  ["sign-in", false, false, true, null],
  ["sign-in", false, true, false, "account"],
  ["sign-up", false, true, false, "account"],
  ["device-pairing", false, true, false, "account"],
  ["forgot", false, true, false, "forgot"],
  ["account", false, true, false, "account"],
  ["account", false, false, false, "sign-in"],
  ["sign-up", false, false, false, "sign-up"],
  ["forgot", false, false, false, "forgot"],
  ["device-pairing", true, false, true, "device-pairing"],
  ["device-account", true, false, false, "device-account"],
])("asked %s (desktop %s, signed in %s, pending %s) shows %s", (view, desktop, signedIn, pending, shown) => {
  expect(resolveAuthView(view, desktop, signedIn, pending)).toBe(shown);
});
