// Selector hooks over a zustand store: selectors receive a cached view of the state with the derived
// `canUndo` / `canRedo`, and a component re-renders only when its selection stops being shallow-equal.
import { useCallback, useLayoutEffect, useRef, useSyncExternalStore } from "react";
import type { StoreApi } from "zustand";
import { shallowEqual } from "./shallowEqual";

export interface UndoFlags {
  canUndo: boolean;
  canRedo: boolean;
}

export type ViewOf<S> = S & UndoFlags;

interface HistoryStacks {
  undoStack?: readonly unknown[];
  redoStack?: readonly unknown[];
}

/** The view cache: one view object per state object, so selectors on the same state share it. */
export function createViewCache<S extends object>(): (state: S) => ViewOf<S> {
  let cachedState: S | undefined;
  let cachedView: ViewOf<S> | undefined;
  return (state: S): ViewOf<S> => {
    if (cachedView === undefined || cachedState !== state) {
      const stacks = state as HistoryStacks;
      cachedView = {
        ...state,
        canUndo: (stacks.undoStack?.length ?? 0) > 0,
        canRedo: (stacks.redoStack?.length ?? 0) > 0,
      };
      cachedState = state;
    }
    return cachedView;
  };
}

/**
 * Runs `selector` on the view of the store's state and re-renders only when the result stops being
 * shallow-equal to the last one; the newest selector takes effect at the next change of the state.
 */
export function useViewSelector<S extends object, T>(
  store: StoreApi<S>,
  viewOf: (state: S) => ViewOf<S>,
  selector: (view: ViewOf<S>) => T,
): T {
  const selectorRef = useRef(selector);
  const memo = useRef<{ state: S; selection: T } | null>(null);
  useLayoutEffect(() => {
    selectorRef.current = selector;
  });

  const getSnapshot = useCallback((): T => {
    const state = store.getState();
    const last = memo.current;
    if (last && last.state === state) return last.selection;
    const next = selectorRef.current(viewOf(state));
    if (last && shallowEqual(last.selection, next)) {
      memo.current = { state, selection: last.selection };
      return last.selection;
    }
    memo.current = { state, selection: next };
    return next;
  }, [store, viewOf]);

  return useSyncExternalStore(store.subscribe, getSnapshot, getSnapshot);
}
