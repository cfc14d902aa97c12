// Whether a project file is being loaded, from the choice of the file until its load has ended: meanwhile
// the project's media are being replaced, and the addresses of the old ones are revoked.
import { create } from "zustand";

export const useProjectLoading = create<{ loading: boolean }>()(() => ({ loading: false }));

export const isProjectLoading = () => useProjectLoading.getState().loading;

/** Runs a load with the flag set; the flag is set before the first wait. */
export async function whileProjectLoads(load: () => Promise<void>): Promise<void> {
  useProjectLoading.setState({ loading: true });
  try {
    await load();
  } finally {
    useProjectLoading.setState({ loading: false });
  }
}

/** Resolves once no project load is under way. */
export function projectLoadEnded(): Promise<void> {
  if (!isProjectLoading()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = useProjectLoading.subscribe(({ loading }) => {
      if (loading) return;
      stop();
      resolve();
    });
  });
}
