import { expect, test } from "vitest";
import { acceptedBaseUrl } from "../../../../page/frame/account/config";

test.each([
  ["https://api.mirolune.app", "https://api.mirolune.app"],
  ["https://api.mirolune.app/", "https://api.mirolune.app"],
  ["http://127.0.0.1:4100", "http://127.0.0.1:4100"],
  ["http://localhost:8080/", "http://localhost:8080"],
  ["http://[::1]:9000", "http://[::1]:9000"],
  // the device secret and the session cookies must not travel in the clear or to a path of another service
  ["http://api.mirolune.app", null],
  ["http://127.0.0.1.evil.example", null],
  ["https://api.mirolune.app/v2", null],
  ["https://user:pw@api.mirolune.app", null],
  ["ftp://127.0.0.1", null],
  ["api.mirolune.app", null],
  ["", null],
  [42, null],
])("acceptedBaseUrl(%j) is %j", (input, expected) => {
  expect(acceptedBaseUrl(input)).toBe(expected);
});
