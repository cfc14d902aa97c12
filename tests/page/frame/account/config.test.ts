import { expect, test } from "vitest";
import { acceptedBaseUrl, acceptedNavigationUrl } from "../../../../page/frame/account/config";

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

// Where the sign-in popup may be sent: it starts on a page of the page's own origin, so a script address would
// run with that origin.
test.each([
  [
    "https://accounts.example.com/o/oauth2/auth?state=x",
    "https://accounts.example.com/o/oauth2/auth?state=x",
  ],
  ["HTTPS://Accounts.Example.com/a", "https://accounts.example.com/a"],
  ["http://127.0.0.1:4100/auth", "http://127.0.0.1:4100/auth"],
  ["http://accounts.example.com/auth", null],
  ["javascript:alert(document.domain)", null],
  [" JavaScript:alert(1)", null],
  ["data:text/html,<script>alert(1)</script>", null],
  ["/login", null],
  ["", null],
  [null, null],
])("acceptedNavigationUrl(%j) is %j", (input, expected) => {
  expect(acceptedNavigationUrl(input)).toBe(expected);
});
