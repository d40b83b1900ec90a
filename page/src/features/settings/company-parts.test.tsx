import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { CompanyLoaded, useCortelLoad } from './company-parts';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(cleanup);

/** Answers held back until the test lets each one through, by cortel. */
const held = new Map<string, (names: string[]) => void>();
const load = (cortelId: string) => new Promise<string[]>((resolve) => held.set(cortelId, resolve));

function Members({ cortelId }: { cortelId: string }) {
  const members = useCortelLoad(cortelId, () => load(cortelId));
  return <CompanyLoaded load={members}>{(names) => <p data-testid="members">{names.join(', ')}</p>}</CompanyLoaded>;
}

test('members that arrive for a cortel no longer current are never shown under the new one', async () => {
  const { rerender } = render(<Members cortelId="finch" />);
  rerender(<Members cortelId="harbour" />);
  await act(async () => held.get('finch')!(['Maya', 'Tomás']));
  expect(screen.queryByTestId('members')).toBeNull();
  await act(async () => held.get('harbour')!(['Ada']));
  expect(screen.getByTestId('members').textContent).toBe('Ada');
});
