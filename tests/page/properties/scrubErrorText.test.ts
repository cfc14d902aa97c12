// Properties of the error text that telemetry sends: whatever the error holds, no web address or file path
// survives, and the text is at most 500 UTF-16 units.
import { fc, test } from "@fast-check/vitest";
import { describe, expect } from "vitest";
import { MAX_ERROR_TEXT, scrubErrorText } from "../../../page/frame/account/telemetry";

const pieces = fc.oneof(
  { weight: 3, arbitrary: fc.string({ maxLength: 8 }) },
  fc.string({ unit: "binary", maxLength: 4 }),
  fc.constantFrom(
    "http://",
    "HTTPS://",
    "https://example.test/a?b=c",
    "C:\\",
    "c:\\Users\\Ann Lee\\song.mp3",
    "\\\\",
    "\\\\server\\share",
    "/home/",
    "/Users/ann/",
    "/tmp/x",
    "/var/",
    "/private/",
    "/Volumes/",
    "/mnt/",
    "/",
    "\\",
    ":",
    '"',
    "'",
    "`",
    "\n",
    "\r",
    "\u0000",
    "\u007f",
    " ",
    "\t",
    "\u00a0",
  ),
);
const errorText = fc.array(pieces, { maxLength: 30 }).map((parts) => parts.join(""));
// Texts near and past the limit, so that the cut falls on and around what is replaced.
const longText = fc
  .tuple(fc.integer({ min: 440, max: 520 }), errorText)
  .map(([n, text]) => `${"e ".repeat(n / 2)}${text}${text}`);

// An address (scheme in any case); a Windows path (a drive or a leading "\\") or a path under one of the
// user folders, whose names count as written.
const ADDRESS = /https?:\/\/\S/i;
const PATH = /[A-Za-z]:\\|\\\\|\/(?:Users|home|private|tmp|var|Volumes|mnt)\//;

describe("scrubErrorText", () => {
  test.prop([fc.oneof(errorText, longText), fc.boolean()])(
    "leaves no address or path and at most 500 units",
    (text, asError) => {
      const scrubbed = scrubErrorText(asError ? new Error(text) : text);
      if (scrubbed === undefined) return;
      expect(scrubbed).not.toMatch(ADDRESS);
      expect(scrubbed).not.toMatch(PATH);
      expect(scrubbed.length).toBeLessThanOrEqual(MAX_ERROR_TEXT);
      // Trimmed before the cut, so only the cut may leave a blank at the end.
      expect(scrubbed).toBe(scrubbed.trimStart());
      expect(scrubbed).not.toBe("");
    },
  );

  test.prop([fc.anything({ withBoxedValues: true, withObjectString: true })])("never throws", (value) => {
    const scrubbed = scrubErrorText(value);
    expect(scrubbed === undefined || typeof scrubbed === "string").toBe(true);
  });
});
