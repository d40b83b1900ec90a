import { useEffect, useRef, useState } from 'react';

/** A failure as an Error: a thrown text or value keeps its text. */
export function asError(failure: unknown): Error {
  return failure instanceof Error ? failure : new Error(String(failure));
}

function sameInputs(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, index) => Object.is(value, b[index]));
}

interface Result<T> {
  inputs: readonly unknown[];
  attempt: number;
  data?: T;
  error?: Error;
}

export interface Load<T> {
  data?: T;
  error?: Error;
  retry: () => void;
}

/** Runs `loader` on mount, whenever `inputs` change and on `retry`. Only the answer of the latest
 * run for the current inputs is given: a slow answer to an earlier run never overwrites a newer one. */
export function useLoad<T>(loader: () => Promise<T>, inputs: readonly unknown[]): Load<T> {
  const [attempt, setAttempt] = useState(0);
  const [result, setResult] = useState<Result<T> | null>(null);
  const latest = useRef(loader);
  latest.current = loader;

  useEffect(() => {
    let current = true;
    latest.current().then(
      (data) => current && setResult({ inputs, attempt, data }),
      (failure: unknown) => current && setResult({ inputs, attempt, error: asError(failure) }),
    );
    return () => {
      current = false;
    };
    // The inputs are the dependencies, as the caller listed them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...inputs, attempt]);

  const retry = useRef(() => setAttempt((n) => n + 1)).current;
  const fresh = result !== null && result.attempt === attempt && sameInputs(result.inputs, inputs);
  return { data: fresh ? result.data : undefined, error: fresh ? result.error : undefined, retry };
}

/** The data alone, for views that show nothing until it is there. */
export function useData<T>(loader: () => Promise<T>, inputs: readonly unknown[]): T | undefined {
  return useLoad(loader, inputs).data;
}

export const pollMs = 1000;

/** Fetches every second while `holds` is true of the latest value, and gives the first value of
 * which it is not. A failed fetch is tried again at the next tick. */
export function usePoll<T>(fetch: () => Promise<T>, holds: (value: T) => boolean, inputs: readonly unknown[]): T | undefined {
  const [value, setValue] = useState<{ inputs: readonly unknown[]; value: T } | null>(null);
  const latest = useRef({ fetch, holds });
  latest.current = { fetch, holds };

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let current = true;
    const tick = () => {
      latest.current.fetch().then(
        (answer) => {
          if (!current) return;
          if (latest.current.holds(answer)) timer = setTimeout(tick, pollMs);
          else setValue({ inputs, value: answer });
        },
        (failure: unknown) => {
          if (!current) return;
          console.error(`Quillon could not check for a change: ${asError(failure).message}`);
          timer = setTimeout(tick, pollMs);
        },
      );
    };
    tick();
    return () => {
      current = false;
      clearTimeout(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, inputs);

  return value !== null && sameInputs(value.inputs, inputs) ? value.value : undefined;
}
