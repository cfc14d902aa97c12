// Keeps every request to a host other than loopback on the machine: each is recorded and answered here.
import type { BrowserContext } from "playwright-core";

export interface OutsideRequest {
  method: string;
  url: string;
  body: string | null;
}

export async function holdOutsideRequests(context: BrowserContext): Promise<OutsideRequest[]> {
  const seen: OutsideRequest[] = [];
  await context.route(
    (url) => !["127.0.0.1", "localhost", "[::1]"].includes(url.hostname),
    async (route) => {
      const request = route.request();
      seen.push({ method: request.method(), url: request.url(), body: request.postData() });
      // Scripts and pages get an empty body (a page answered 204 would never open); the rest no content.
      const type = request.resourceType();
      if (type === "script" || type === "document")
        await route.fulfill({
          status: 200,
          contentType: type === "script" ? "text/javascript" : "text/html",
          body: "",
        });
      else await route.fulfill({ status: 204 });
    },
  );
  return seen;
}
