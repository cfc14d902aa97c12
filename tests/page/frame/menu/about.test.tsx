// The About box in the desktop program: the downloader's version asked at every opening, and the check's
// status kept between openings.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, test } from "vitest";
import { LanguageProvider } from "../../../../page/frame/i18n/LanguageProvider";
import { AboutModal, useAboutStore } from "../../../../page/frame/menu/AboutModal";
import { type FakeShell, installFakeShell } from "../updater/fakeShell";

let shell: FakeShell;
let versions: (string | Error)[];
let update: unknown;

beforeEach(() => {
  useAboutStore.setState({ ytdlpVersion: null, updatedVersion: null, status: "idle" });
  shell = installFakeShell((call) => {
    if (call.name === "youtube_get_version") {
      const next = versions.shift();
      return next instanceof Error ? Promise.reject(next.message) : next;
    }
    if (call.name === "youtube_self_update")
      return update instanceof Error ? Promise.reject(update.message) : update;
    return null;
  });
});

afterEach(() => shell.remove());

function renderAbout(open: boolean) {
  return (
    <LanguageProvider>
      <AboutModal open={open} onClose={() => {}} />
    </LanguageProvider>
  );
}

const versionText = () => document.querySelector('[data-about="ytdlp-version"]')?.textContent;
const statusText = () => document.querySelector('[data-about="ytdlp-status"]')?.textContent ?? null;
const asked = () => shell.calls.filter((c) => c.name === "youtube_get_version").length;

test("an update shows the new version; reopening keeps the status line and asks for the version again", async () => {
  // The version query on reopening fails: the status line keeps the version the update reported.
  versions = ["2024.10.22", new Error("failed to start yt-dlp")];
  update = { updated: true, version: "2025.01.15" };
  const view = render(renderAbout(true));
  await waitFor(() => expect(versionText()).toBe("2024.10.22"));
  fireEvent.click(screen.getByText("Check for update"));
  await waitFor(() => expect(statusText()).toBe("Updated to 2025.01.15"));
  expect(versionText()).toBe("2025.01.15");

  view.rerender(renderAbout(false));
  view.rerender(renderAbout(true));
  expect(statusText()).toBe("Updated to 2025.01.15");
  await waitFor(() => expect(versionText()).toBe("Unknown"));
  expect(asked()).toBe(2);
  expect(statusText()).toBe("Updated to 2025.01.15");
});

test.each([
  ["up to date", { updated: false, version: "2024.10.22" }, "Already up to date.", "2024.10.22"],
  ["failed", new Error("failed to fetch"), "Couldn't check for an update. Please try again.", "2024.10.22"],
])("a check that is %s", async (_name, answer, line, version) => {
  versions = ["2024.10.22"];
  update = answer;
  render(renderAbout(true));
  await waitFor(() => expect(versionText()).toBe("2024.10.22"));
  fireEvent.click(screen.getByText("Check for update"));
  await waitFor(() => expect(statusText()).toBe(line));
  expect(versionText()).toBe(version);
});

test("a failed version command shows Unknown in place of the version an earlier opening showed", async () => {
  useAboutStore.setState({ ytdlpVersion: "2024.10.22" });
  versions = [new Error("failed to start yt-dlp")];
  render(renderAbout(true));
  expect(versionText()).toBe("2024.10.22");
  await waitFor(() => expect(versionText()).toBe("Unknown"));
  expect(asked()).toBe(1);
});
