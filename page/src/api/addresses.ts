// The hosted service's addresses, as a build names them in its service file. The page's API
// client, the sign-in hand-off and the native programs all take them from that one file.
import { z } from 'zod';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * A web address the programs may send a session or a download request to: https, or plain http
 * only on this machine (the loopback service); no user name or password, query or fragment.
 */
const serviceAddress = z.string().refine((text) => {
  let address: URL;
  try {
    address = new URL(text);
  } catch {
    return false;
  }
  const secure = address.protocol === 'https:';
  const local = address.protocol === 'http:' && LOOPBACK_HOSTS.has(address.hostname);
  return (
    (secure || local) &&
    address.username === '' &&
    address.password === '' &&
    address.search === '' &&
    address.hash === '' &&
    !text.endsWith('/')
  );
}, 'An address is https (or http on this machine) without a trailing "/", query or fragment');

export const ServiceAddresses = z.strictObject({
  api: serviceAddress,
  /** The app-connection service: its connect window signs a person in to an outside app. */
  connect: serviceAddress,
  aiToolHost: z
    .string()
    .regex(/^[A-Za-z0-9.-]+(:\d{1,5})?$/, 'The AI tool host is a host name, with a port at most'),
  downloads: serviceAddress,
  updaterPublicKey: z.string().regex(/^[A-Za-z0-9+/]*={0,2}$/, 'The public key is base64 text'),
});
export type ServiceAddresses = z.infer<typeof ServiceAddresses>;

const guidePage = z.string().refine((text) => {
  try {
    return new URL(text).protocol === 'https:';
  } catch {
    return false;
  }
}, 'A guide page is an https address');

/** The product web site's guide page for each AI tool the settings guide, and for any other. */
export const GuideAddresses = z.strictObject({
  gpt: guidePage,
  claude: guidePage,
  cc: guidePage,
  cursor: guidePage,
  vscode: guidePage,
  codex: guidePage,
  gemini: guidePage,
  other: guidePage,
});
export type GuideAddresses = z.infer<typeof GuideAddresses>;

/** The product's own pages the settings link to: the browser extension's store page (https) and
 * the address people write to (a mailto address). */
export const SiteAddresses = z.strictObject({
  extensionStore: z.string().refine((text) => {
    try {
      return new URL(text).protocol === 'https:';
    } catch {
      return false;
    }
  }, 'The extension store page is an https address'),
  contact: z.string().regex(/^mailto:[^\s@]+@[^\s@]+$/, 'The contact address is a mailto address'),
});
export type SiteAddresses = z.infer<typeof SiteAddresses>;
