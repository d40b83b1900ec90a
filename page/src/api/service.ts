// The hosted service's addresses this page was built with. They are fixed at build time (from
// the service file the build read), never taken from the page's own address or query: a page
// that could be pointed elsewhere would send the session token there.
import type { ServiceAddresses } from './addresses';

declare const __QV_SERVICE__: ServiceAddresses;

export const service: ServiceAddresses = __QV_SERVICE__;
