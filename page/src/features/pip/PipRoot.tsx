// The quick bar's page (the window "pip"). Its ask box and capture are still to come; until
// then it shows Pip resting.
import type { ApiClient } from '../../api/client';
import { Pip } from '../../kit/figures/pip';
import type { Native } from '../../shell/native';

export interface PipRootProps {
  client: ApiClient;
  native: Native;
}

export function PipRoot(_props: PipRootProps) {
  return <Pip size={64} mood="rest" ring={false} calm />;
}
