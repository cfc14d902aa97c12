// The style panel's font hook against a stand-in host: listing, importing, removing and their failures.
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { invokeCommand } from "../../../../page/frame/bridge";
import { useToastStore } from "../../../../page/frame/widgets/toast";
import { useCustomFonts } from "../../../../page/render/fonts/useCustomFonts";
import { type FakeHost, installFakeHost } from "../../export/fakeHost";

const A = { id: "Alpha_00000001.ttf", family: "MiroLuneCustom-Alpha_00000001", displayName: "Alpha" };
const B = { id: "Beta_00000002.otf", family: "MiroLuneCustom-Beta_00000002", displayName: "Beta" };

// Every host call passes through a spy, so a call that the website would swallow still shows.
vi.mock("../../../../page/frame/bridge", async (original) => {
  const bridge = await original<typeof import("../../../../page/frame/bridge")>();
  return { ...bridge, invokeCommand: vi.fn(bridge.invokeCommand) };
});

let host: FakeHost | null = null;
const fontLoads: string[] = [];

beforeEach(() => {
  fontLoads.length = 0;
  useToastStore.setState({ toasts: [] });
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:test", revokeObjectURL: () => {} }));
  Object.defineProperty(document, "fonts", {
    configurable: true,
    value: {
      load: async (font: string) => {
        fontLoads.push(font);
        return [{ status: "loaded" }];
      },
      ready: Promise.resolve(),
    },
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  host?.remove();
  host = null;
  for (const el of document.head.querySelectorAll("style[data-mirolune-font]")) el.remove();
});

function fontStyles(): string[] {
  return Array.from(document.head.querySelectorAll("style[data-mirolune-font]")).map(
    (el) => el.getAttribute("data-mirolune-font") ?? "",
  );
}

describe("desktop", () => {
  test("mount lists and registers every font; importing the same file again keeps one entry, moved to the end", async () => {
    host = installFakeHost({
      list_custom_fonts: () => [A, B],
      read_font_bytes: () => new ArrayBuffer(4),
      "plugin:dialog|open": () => "/home/u/Alpha.ttf",
      import_custom_font: () => A,
    });
    const { result } = renderHook(() => useCustomFonts());
    await waitFor(() => {
      expect(fontStyles()).toEqual([A.id, B.id]);
      expect(result.current.fonts.map((f) => f.id)).toEqual([A.id, B.id]);
    });
    expect(fontLoads).toEqual([`16px "${A.family}"`, `16px "${B.family}"`]);

    let imported: unknown;
    await act(async () => {
      imported = await result.current.importFont();
    });
    expect(imported).toEqual(A);
    expect(result.current.fonts.map((f) => f.id)).toEqual([B.id, A.id]);
    expect(result.current.importing).toBe(false);
    expect(host.calls.find((c) => c.name === "import_custom_font")?.args).toEqual({
      sourcePath: "/home/u/Alpha.ttf",
    });
    // Already registered: no second read of the bytes.
    expect(host.names().filter((n) => n === "read_font_bytes")).toHaveLength(2);
  });

  test("a removal the host refuses shows its text and keeps the row; one it accepts drops row and registration", async () => {
    host = installFakeHost({ list_custom_fonts: () => [A, B], read_font_bytes: () => new ArrayBuffer(4) });
    const { result } = renderHook(() => useCustomFonts());
    await waitFor(() => {
      expect(fontStyles()).toHaveLength(2);
      expect(result.current.fonts).toHaveLength(2);
    });

    host.handlers.remove_custom_font = () => Promise.reject("font file is in use");
    expect(await act(() => result.current.removeFont(A))).toBe(false);
    expect(result.current.fonts).toHaveLength(2);
    expect(fontStyles()).toContain(A.id);
    expect(useToastStore.getState().toasts.map((t) => [t.type, t.messageKey, t.detail])).toEqual([
      ["error", "styleConfigurator.fontRemoveFailed", "font file is in use"],
    ]);

    host.handlers.remove_custom_font = () => null;
    expect(await act(() => result.current.removeFont(A))).toBe(true);
    expect(result.current.fonts).toEqual([B]);
    expect(fontStyles()).toEqual([B.id]);
  });

  test("choosing a font while the mount still registers it shares that registration; a removal then leaves no face", async () => {
    let releaseBytes = () => {};
    const bytesHeld = new Promise<void>((resolve) => {
      releaseBytes = resolve;
    });
    host = installFakeHost({
      list_custom_fonts: () => [A],
      read_font_bytes: () => bytesHeld.then(() => new ArrayBuffer(4)),
      remove_custom_font: () => null,
    });
    const { result } = renderHook(() => useCustomFonts());
    await waitFor(() => expect(result.current.fonts).toEqual([A]));
    // The mount's registration waits for the bytes; the user picks the font meanwhile.
    const chosen = result.current.selectFont(A.family);
    releaseBytes();
    await act(() => chosen);
    await waitFor(() => expect(fontStyles()).toEqual([A.id]));
    expect(host.names().filter((n) => n === "read_font_bytes")).toHaveLength(1);

    expect(await act(() => result.current.removeFont(A))).toBe(true);
    expect(fontStyles()).toEqual([]);
  });

  test("a font the browser cannot load is not left registered and the import says why", async () => {
    host = installFakeHost({
      list_custom_fonts: () => [],
      read_font_bytes: () => new ArrayBuffer(4),
      "plugin:dialog|open": () => "/home/u/broken.ttf",
      import_custom_font: () => A,
    });
    Object.defineProperty(document, "fonts", {
      configurable: true,
      value: { load: () => Promise.reject(new Error("bad font data")), ready: Promise.resolve() },
    });
    const { result } = renderHook(() => useCustomFonts());
    let imported: unknown = "unset";
    await act(async () => {
      imported = await result.current.importFont();
    });
    expect(imported).toBeNull();
    expect(fontStyles()).toEqual([]);
    expect(result.current.fonts).toEqual([]);
    expect(useToastStore.getState().toasts.map((t) => [t.messageKey, t.detail])).toEqual([
      ["styleConfigurator.fontImportFailed", "bad font data"],
    ]);
  });

  test("a cancelled dialog imports nothing", async () => {
    host = installFakeHost({ list_custom_fonts: () => [], "plugin:dialog|open": () => null });
    const { result } = renderHook(() => useCustomFonts());
    await act(async () => {
      expect(await result.current.importFont()).toBeNull();
    });
    expect(host.names()).not.toContain("import_custom_font");
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});

test("web build: no host call on mount, and importing answers null at once", async () => {
  vi.mocked(invokeCommand).mockClear();
  // The mount's effects have run when renderHook returns, and a host call is made as its effect starts it.
  const { result } = renderHook(() => useCustomFonts());
  expect(invokeCommand).not.toHaveBeenCalled();
  await act(async () => {
    expect(await result.current.importFont()).toBeNull();
  });
  expect(invokeCommand).not.toHaveBeenCalled();
  expect(result.current.fonts).toEqual([]);
  expect(useToastStore.getState().toasts).toEqual([]);
});
