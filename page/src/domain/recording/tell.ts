// Telling the desktop about a recording without waiting for it: the work goes on either way,
// and a refusal is only worth a line in the console.
import type { CaptureSession } from '../../bridge/host';
import type { Clock } from '../../bridge/records';

/** Tells the desktop the recording is handed over; `delivered` lets it forget the audio. */
export function handedOver(session: Pick<CaptureSession, 'handedOver'>, delivered: boolean): void {
  session
    .handedOver(delivered)
    .catch((error: unknown) => console.error('Could not tell the desktop the recording is handed over', error));
}

/** Tells the desktop the recording's clock, for the tray's time. */
export function tellClock(session: Pick<CaptureSession, 'clock'>, clock: Clock | null): void {
  session.clock(clock).catch((error: unknown) => console.error('Could not tell the tray the recording time', error));
}
