// The product's own pages the settings link to, fixed when the page is built (config/site.json).
import type { SiteAddresses } from '../../api/addresses';

declare const __QV_SITE__: SiteAddresses;

export const site: SiteAddresses = __QV_SITE__;
