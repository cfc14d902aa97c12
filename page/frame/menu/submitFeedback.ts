// Sends the feedback form to the account service.
import { apiBaseUrl } from "../account/config";
import { readDeviceCredential } from "../account/deviceCredential";
import { isDesktop } from "../bridge";

export type FeedbackCategory = "bug" | "feature" | "other";
export const FEEDBACK_CATEGORIES: readonly FeedbackCategory[] = ["bug", "feature", "other"];
export const FEEDBACK_MAX_LENGTH = 2000;

export class FeedbackRateLimitError extends Error {
  constructor() {
    super("feedback rate limited");
    this.name = "FeedbackRateLimitError";
  }
}

/**
 * Resolves once the service took the feedback. The desktop program identifies itself with its device
 * credential; the website with the session's cookie. Both go to the account service's address only.
 */
export async function submitFeedback(category: FeedbackCategory, message: string): Promise<void> {
  const body: Record<string, string> = { category, message: message.trim() };
  if (isDesktop()) {
    const credential = readDeviceCredential();
    if (credential) {
      body.deviceId = credential.deviceId;
      body.deviceSecret = credential.deviceSecret;
    }
  }
  const response = await fetch(`${apiBaseUrl}/v1/feedback`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    credentials: "include",
    body: JSON.stringify(body),
  });
  if (response.status === 429) throw new FeedbackRateLimitError();
  if (!response.ok) throw new Error(`feedback submit failed: ${response.status}`);
}
