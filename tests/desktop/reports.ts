// The programs the running test file started, each able to say how it stands or ended. Kept apart from app.ts,
// which reads the program's path when it loads, so the failure report's set-up does not fix it early.
export interface Reporting {
  report(): string;
}

const started: Reporting[] = [];

export function noteStarted(app: Reporting): void {
  started.push(app);
}

export const startedApps = (): readonly Reporting[] => started;
