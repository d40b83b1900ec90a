// When a pause of automatic saving ends on this computer's clock. The service says when it ends
// by its own clock and what its clock read when it answered; the difference is added to the local
// time the answer came, so a computer whose clock is off still counts the right minutes.

const MINUTE_MS = 60_000;

/** The pause's end in local milliseconds. */
export function pauseEnd(pausedUntil: string, serverNow: string, arrivedAt: number): number {
  return arrivedAt + (Date.parse(pausedUntil) - Date.parse(serverNow));
}

/** Whole minutes left, rounded up, at least 1 while the pause holds. */
export function minutesLeft(end: number, now: number): number {
  return Math.max(1, Math.ceil((end - now) / MINUTE_MS));
}

/** How long until the count of minutes left changes next, or the pause ends. */
export function untilNextMinute(end: number, now: number): number {
  const left = end - now;
  if (left <= 0) return 0;
  const rest = left % MINUTE_MS;
  return rest === 0 ? MINUTE_MS : rest;
}
