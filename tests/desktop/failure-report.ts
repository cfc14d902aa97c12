// After a failed test, or a file whose set-up or clean-up failed, print how each program the file started
// stands or ended: WebDriver's last error alone does not tell a dead page from a dead program.
import { afterAll, afterEach } from "vitest";
import { startedApps } from "./reports";

interface TaskLike {
  name: string;
  result?: { state?: string; errors?: unknown[] };
  tasks?: TaskLike[];
}

function printReports(why: string): void {
  for (const app of startedApps()) console.error(`${why}\n${app.report()}`);
}

afterEach(({ task }) => {
  if (task.result?.state === "fail") printReports(`after the failed test "${task.name}":`);
});

// Set-up and clean-up failures (beforeAll, afterAll) belong to a suite rather than a test.
// biome-ignore lint/correctness/noEmptyPattern: vitest reads a hook's fixtures from its first parameter
afterAll(({}, suite) => {
  const failedSuites: string[] = [];
  const walk = (task: TaskLike) => {
    if (task.tasks !== undefined && (task.result?.errors?.length ?? 0) > 0) failedSuites.push(task.name);
    for (const child of task.tasks ?? []) walk(child);
  };
  walk(suite as unknown as TaskLike);
  if (failedSuites.length > 0)
    printReports(`after the failed set-up or clean-up of ${failedSuites.join(", ")}:`);
});
