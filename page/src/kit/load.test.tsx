import { act, cleanup, render } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useLoad, usePoll } from './load';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function Shown({ id, loads }: { id: string; loads: Map<string, ReturnType<typeof deferred<string>>> }) {
  const { data, error, retry } = useLoad(() => loads.get(id)!.promise, [id]);
  return (
    <button type="button" onClick={retry}>
      {error ? `error: ${error.message}` : (data ?? 'loading')}
    </button>
  );
}

test('a late answer for earlier inputs is dropped', async () => {
  const loads = new Map([['a', deferred<string>()], ['b', deferred<string>()]]);
  const { container, rerender } = render(<Shown id="a" loads={loads} />);
  rerender(<Shown id="b" loads={loads} />);
  await act(async () => loads.get('a')!.resolve('answer for a'));
  expect(container.textContent).toBe('loading');
  await act(async () => loads.get('b')!.resolve('answer for b'));
  expect(container.textContent).toBe('answer for b');
});

test('a failure that is not an Error keeps its text, and retry loads again', async () => {
  const loads = new Map([['a', deferred<string>()]]);
  const { container } = render(<Shown id="a" loads={loads} />);
  await act(async () => loads.get('a')!.reject('offline'));
  expect(container.textContent).toBe('error: offline');
  loads.set('a', deferred<string>());
  act(() => container.querySelector('button')!.click());
  expect(container.textContent).toBe('loading');
  await act(async () => loads.get('a')!.resolve('back'));
  expect(container.textContent).toBe('back');
});

function Polled({ answers }: { answers: string[] }) {
  const value = usePoll(async () => answers.shift() ?? 'done', (answer) => answer === 'working', []);
  return <span>{value ?? 'waiting'}</span>;
}

test('the poller asks every second while the test holds and gives the first value where it fails', async () => {
  vi.useFakeTimers();
  const answers = ['working', 'working', 'ready', 'later'];
  const { container } = render(<Polled answers={answers} />);
  await act(async () => {});
  expect(container.textContent).toBe('waiting');
  await act(async () => vi.advanceTimersByTime(1000));
  expect(container.textContent).toBe('waiting');
  await act(async () => vi.advanceTimersByTime(1000));
  expect(container.textContent).toBe('ready');
  await act(async () => vi.advanceTimersByTime(5000));
  expect(answers).toEqual(['later']);
});
