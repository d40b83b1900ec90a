// Whether the AI tool has been quiet for long: nothing heard for more than three minutes, looked
// at every ten seconds rather than on a timer per second.
import { useEffect, useState } from 'react';

export const QUIET_AFTER_MS = 180_000;
export const QUIET_CHECK_MS = 10_000;

export function useQuiet(heardAt: number): boolean {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), QUIET_CHECK_MS);
    return () => clearInterval(timer);
  }, [heardAt]);
  return now - heardAt > QUIET_AFTER_MS;
}
