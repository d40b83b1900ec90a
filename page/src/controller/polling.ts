// Reading a job again every second while it is still on its way.

export const POLL_MS = 1000;

function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) {
      reject(signal.reason);
      return;
    }
    const timer = setTimeout(resolve, ms);
    signal.addEventListener(
      'abort',
      () => {
        clearTimeout(timer);
        reject(signal.reason);
      },
      { once: true },
    );
  });
}

/** Reads until `waiting` no longer holds of the answer (or `signal` ends it) and gives that answer;
 * `onRead` hears every answer. */
export async function pollWhile<T>(
  read: () => Promise<T>,
  waiting: (value: T) => boolean,
  signal: AbortSignal,
  onRead: (value: T) => void = () => {},
): Promise<T> {
  for (;;) {
    const value = await read();
    onRead(value);
    if (!waiting(value)) return value;
    await pause(POLL_MS, signal);
  }
}
