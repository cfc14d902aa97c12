// The header menu in the web build: its entries, the download entry on Linux and on a Mac, the About box and
// the feedback entry for a visitor without a session.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { launchChromium } from "./chromium";
import { openEditor } from "./editorPage";
import { holdOutsideRequests, type OutsideRequest } from "./outsideRequests";

let browser: Browser;
beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});

const POLL = { timeout: 10_000, interval: 50 };

async function openMenuEditor(options: { mac?: boolean } = {}): Promise<{
  context: BrowserContext;
  page: Page;
  outside: OutsideRequest[];
}> {
  let outside: OutsideRequest[] = [];
  const page = await openEditor(browser, {
    context: options.mac
      ? {
          userAgent:
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
        }
      : {},
    storage: { "mirolune-had-session": "0" },
    prepare: async (context) => {
      outside = await holdOutsideRequests(context);
      if (options.mac)
        await context.addInitScript(() =>
          Object.defineProperty(Navigator.prototype, "platform", { get: () => "MacIntel" }),
        );
    },
  });
  return { context: page.context(), page, outside };
}

function menuButton(page: Page) {
  return page.locator('[data-header-menu="button"]');
}

const tracked = (outside: OutsideRequest[]) => outside.filter((r) => r.url.endsWith("/v1/download/track"));

describe("header menu", () => {
  test("the web build lists its entries in order, the language with its code, and no update check", async () => {
    const { context, page } = await openMenuEditor();
    const button = menuButton(page);
    expect(await button.getAttribute("aria-expanded")).toBe("false");
    await button.click();
    expect(await button.getAttribute("aria-expanded")).toBe("true");
    const list = page.locator('[data-header-menu="list"]');
    const entries = await list.evaluate((menu) =>
      [...menu.children].map((c) => (c.textContent ?? "").trim()).filter((text) => text !== ""),
    );
    expect(entries).toEqual([
      "New Project",
      "Save Project",
      "Load Project",
      "Language (EN)",
      "Download Desktop App",
      "Feedback",
      "About",
    ]);
    const box = await list.boundingBox();
    const anchor = await button.boundingBox();
    expect(box?.width).toBe(240);
    expect(Math.round((box?.y ?? 0) - ((anchor?.y ?? 0) + (anchor?.height ?? 0)))).toBe(8);

    await page.keyboard.press("Escape");
    await list.waitFor({ state: "detached" });
    await context.close();
  });

  test("on Linux the download entry is one link to the AppImage and reports one click", async () => {
    const { context, page, outside } = await openMenuEditor();
    await menuButton(page).click();
    const link = page.getByRole("link", { name: "Download Desktop App" });
    expect(await link.getAttribute("href")).toMatch(/\/v1\.3\.0\/mirolune_1\.3\.0_amd64\.AppImage$/);
    expect(await link.getAttribute("target")).toBe("_blank");
    expect(await link.getAttribute("rel")).toBe("noopener noreferrer");
    const popup = context.waitForEvent("page");
    await link.click();
    await (await popup).close();
    await expect.poll(() => tracked(outside).length, POLL).toBe(1);
    expect(JSON.parse(tracked(outside)[0].body ?? "")).toEqual({ os: "linux", source: "editor_header" });
    expect(await page.locator('[data-header-menu="list"]').count()).toBe(0);
    await context.close();
  });

  test("on a Mac the download entry opens a chooser of the two builds; each choice reports once", async () => {
    const { context, page, outside } = await openMenuEditor({ mac: true });
    await menuButton(page).click();
    const entry = page.getByRole("button", { name: "Download Desktop App" });
    expect(await entry.getAttribute("aria-expanded")).toBe("false");
    await entry.click();
    expect(await entry.getAttribute("aria-expanded")).toBe("true");
    const arm = page.getByRole("link", { name: "Apple Silicon" });
    const intel = page.getByRole("link", { name: "Intel Mac" });
    expect(await arm.getAttribute("href")).toMatch(/MiroLune_1\.3\.0_aarch64\.dmg$/);
    expect(await intel.getAttribute("href")).toMatch(/MiroLune_1\.3\.0_x64\.dmg$/);
    expect(tracked(outside)).toHaveLength(0);
    const popup = context.waitForEvent("page");
    await intel.click();
    await (await popup).close();
    await expect.poll(() => tracked(outside).length, POLL).toBe(1);
    expect(JSON.parse(tracked(outside)[0].body ?? "")).toEqual({ os: "macos", source: "editor_header" });
    await context.close();
  });

  test("About shows the version linked to the changelog and no downloader row in the web build", async () => {
    const { context, page } = await openMenuEditor();
    await menuButton(page).click();
    await page.getByRole("menuitem", { name: "About" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByRole("heading").textContent()).resolves.toBe("About MiroLune");
    const version = dialog.locator('[data-about="version"]');
    expect(await version.textContent()).toBe("v1.4.0");
    expect(await version.getAttribute("href")).toBe("https://mirolune.app/changelog/");
    expect(await version.getAttribute("target")).toBe("_blank");
    expect(await dialog.locator('a[href^="mailto:"]').count()).toBe(1);
    expect(await dialog.locator('[data-about="ytdlp-version"]').count()).toBe(0);
    await context.close();
  });

  test("Feedback without a session opens the sign-in view, never the form", async () => {
    const { context, page } = await openMenuEditor();
    await menuButton(page).click();
    await page.getByRole("menuitem", { name: "Feedback" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    expect(await page.getByText("Send feedback").count()).toBe(0);
    expect(await dialog.locator('input[type="password"]').count()).toBe(1);
    await context.close();
  });
});
