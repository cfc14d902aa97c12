import { act, render } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { createStore } from "zustand";
import { projectView, shallowEqual, useProjectStore } from "../../../page/frame/store/projectStore";
import { createViewCache, useViewSelector, type ViewOf } from "../../../page/frame/store/selector";

describe("shallowEqual", () => {
  const shared = { x: 1 };
  const cases: [string, unknown, unknown, boolean][] = [
    ["same object", shared, shared, true],
    ["NaN and NaN", Number.NaN, Number.NaN, true],
    ["+0 and -0", 0, -0, false],
    ["null and empty record", null, {}, false],
    ["number and record", 1, { a: 1 }, false],
    ["records with identical members", { a: 1, b: shared }, { a: 1, b: shared }, true],
    ["records with equal but distinct members", { a: { x: 1 } }, { a: { x: 1 } }, false],
    ["extra key", { a: 1 }, { a: 1, b: undefined }, false],
    ["same count, other key", { a: undefined }, { b: undefined }, false],
    ["arrays element by element", [1, shared], [1, shared], true],
    ["arrays of different length", [1], [1, 2], false],
    ["members NaN", { a: Number.NaN }, { a: Number.NaN }, true],
    ["members +0 / -0", { a: 0 }, { a: -0 }, false],
  ];
  test.each(cases)("%s", (_name, a, b, expected) => {
    expect(shallowEqual(a, b)).toBe(expected);
    expect(shallowEqual(b, a)).toBe(expected);
  });
});

interface TestState {
  undoStack: string[];
  redoStack: string[];
  count: number;
  items: { id: number; on: boolean }[];
}

function makeStore() {
  return createStore<TestState>()(() => ({
    undoStack: [],
    redoStack: [],
    count: 0,
    items: [
      { id: 1, on: true },
      { id: 2, on: false },
    ],
  }));
}

describe("view cache", () => {
  test("one view per state object, with canUndo and canRedo following the stacks", () => {
    const store = makeStore();
    const viewOf = createViewCache<TestState>();
    const first = viewOf(store.getState());
    expect(viewOf(store.getState())).toBe(first);
    expect([first.canUndo, first.canRedo]).toEqual([false, false]);

    store.setState({ undoStack: ["snapshot"] });
    const second = viewOf(store.getState());
    expect(second).not.toBe(first);
    expect([second.canUndo, second.canRedo]).toEqual([true, false]);
    expect("canUndo" in store.getState()).toBe(false);

    store.setState((s) => ({ redoStack: [...s.redoStack, "snapshot"] }));
    expect(viewOf(store.getState()).canRedo).toBe(true);
  });

  test("the project store's view carries the flags and getState does not", () => {
    const view = projectView(useProjectStore.getState());
    expect(view.canUndo).toBe(false);
    expect(view.canRedo).toBe(false);
    expect(projectView(useProjectStore.getState())).toBe(view);
    expect(Object.hasOwn(useProjectStore.getState(), "canUndo")).toBe(false);
  });
});

function Probe<T>(props: {
  store: ReturnType<typeof makeStore>;
  viewOf: (s: TestState) => ViewOf<TestState>;
  selector: (v: ViewOf<TestState>) => T;
  seen: T[];
}) {
  props.seen.push(useViewSelector(props.store, props.viewOf, props.selector));
  return null;
}

describe("selector hook", () => {
  function mount<T>(store: ReturnType<typeof makeStore>, selector: (v: ViewOf<TestState>) => T) {
    const seen: T[] = [];
    render(<Probe store={store} viewOf={createViewCache<TestState>()} selector={selector} seen={seen} />);
    return seen;
  }

  test("a fresh record with identical members keeps the previous record and renders nothing", () => {
    const store = makeStore();
    const seen = mount(store, (v) => ({ count: v.count, canUndo: v.canUndo }));
    const renders = seen.length;
    act(() => store.setState({ items: [] }));
    expect(seen.length).toBe(renders);
    act(() => store.setState({ count: 1 }));
    expect(seen.length).toBe(renders + 1);
    expect(seen.at(-1)).toEqual({ count: 1, canUndo: false });
    act(() => store.setState({ undoStack: ["s"] }));
    expect(seen.at(-1)).toEqual({ count: 1, canUndo: true });
  });

  test("a filtered array re-renders only when an element or the length changes", () => {
    const store = makeStore();
    const seen = mount(store, (v) => v.items.filter((i) => i.on));
    const renders = seen.length;
    act(() => store.setState((s) => ({ items: [...s.items] })));
    expect(seen.length).toBe(renders);
    act(() => store.setState((s) => ({ items: [s.items[0], { id: 2, on: true }] })));
    expect(seen.length).toBe(renders + 1);
    expect(seen.at(-1)?.map((i) => i.id)).toEqual([1, 2]);
  });

  test("an updater returning the current state notifies nobody; an empty partial notifies but renders nothing", () => {
    const store = makeStore();
    const seen = mount(store, (v) => v.count);
    const renders = seen.length;
    let notified = 0;
    store.subscribe(() => notified++);
    const before = store.getState();
    act(() => store.setState((s) => s));
    expect(notified).toBe(0);
    expect(store.getState()).toBe(before);
    act(() => store.setState({}));
    expect(notified).toBe(1);
    expect(store.getState()).not.toBe(before);
    expect(seen.length).toBe(renders);
  });
});

test("a selector subscription with fireImmediately fires once at once, then only on changes", () => {
  const calls: [unknown, unknown][] = [];
  const unsubscribe = useProjectStore.subscribe(
    (s) => Object.keys(s).length,
    (selected, previous) => calls.push([selected, previous]),
    { fireImmediately: true },
  );
  const size = Object.keys(useProjectStore.getState()).length;
  expect(calls).toEqual([[size, size]]);
  useProjectStore.setState({});
  expect(calls).toHaveLength(1);
  unsubscribe();
});
