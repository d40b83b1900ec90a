// The Activity table names each AI tool by its mark and name, not by the service's id for it.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { fakeClient } from '../../../tests/unit/fake-client';
import { ActivityTab } from './ActivityTab';
import type { SettingsTabProps } from './tab-props';

afterEach(cleanup);

test('each row names its tool as the catalogue does, with its mark; an unknown tool keeps its own name', async () => {
  const fake = fakeClient();
  const entry = (app: string) => ({ app, action: 'recall', query: 'pricing', result: '2 found', at: '2026-12-17T09:00:00Z' });
  fake.answer('getActivity', () => ({ entries: [entry('claude'), entry('cc'), entry('perplexity-desktop')], readsWeek: 3, savesWeek: 0 }));
  const props = { client: fake.client, session: { timeZone: 'UTC' }, cortel: { connections: [] } } as unknown as SettingsTabProps;
  render(<ActivityTab {...props} />);
  await screen.findByRole('table');
  const tools = screen.getAllByRole('row').slice(1).map((row) => row.querySelectorAll('td')[1]!);
  expect(tools.map((cell) => cell.textContent)).toEqual(['Claude', 'Claude Code', 'perplexity-desktop']);
  expect(tools.map((cell) => cell.querySelector('.app-icon')?.getAttribute('title') ?? null).slice(0, 2)).toEqual(['Claude', 'Claude Code']);
  expect(tools[2]!.querySelector('.app-icon')).not.toBeNull();
});
