// Publisher settings of the page.

/** The product website; the web build's brand mark links back to it. */
export const siteBaseUrl = "https://mirolune.app";

/** The website's host name, as the brand mark's title names it. */
export const siteHostName = new URL(siteBaseUrl).host;
