// The first run of a new account (the address "/?onboarding=1"). Its steps are still to come.
import type { ApiClient } from '../../api/client';
import type { Platform } from '../../shell/native';
import { ViewToCome } from '../../shell/placeholder';

export interface FirstRunRootProps {
  client: ApiClient;
  platform: Platform;
  /** Leaves the first run for the signed-in window. */
  open: () => void;
}

export function FirstRunRoot(_props: FirstRunRootProps) {
  return <ViewToCome title="Get started" />;
}
