// Page-view counting of the web build.
export function loadAnalytics(): void {}

export function trackPageView(_path: string): void {}
