// The slices the shared views of the domain floor call into, named in one place: the chat's (ask),
// saving and reading (add), connecting apps (apps), keeping what waits in To check (home) and the
// window's recording, which the ask box starts and whose controls its voice input takes
// (recording). The domain imports no feature; the shell composes these slices in every window that
// shows the ask box, the chat rows or To check in short.
import { useWithSlices } from '../controller/controller';

export const DOMAIN_SLICES = ['ask', 'add', 'apps', 'home', 'recording'] as const;

/** The loaded data with the state and actions of the domain's slices. */
export function useDomain() {
  return useWithSlices(DOMAIN_SLICES);
}
