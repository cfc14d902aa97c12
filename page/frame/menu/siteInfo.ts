// The publisher's details shown in the About box, and addresses of pages on the product website.
import { siteBaseUrl } from "../account/config";
import { siteHomePath } from "../layout/siteLanguages";

/** The program's version as the About box shows it. */
export const APP_VERSION = "1.4.0";
export const PUBLISHER_NAME = "MiroLune Studio";
export const SUPPORT_EMAIL = "support@mirolune.app";

/** A page of the website in a language: the changelog in English is the site root + "changelog/". */
export function sitePageUrl(language: string, page: string): string {
  return `${siteBaseUrl}${siteHomePath(language)}${page}/`;
}
