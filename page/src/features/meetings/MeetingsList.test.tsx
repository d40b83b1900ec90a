// The meetings list in an app controller: pages appended by "Show more" stay when an older first
// page arrives after them.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useController, uuid } from '../../../tests/unit/controller-rig';
import { fakeClient } from '../../../tests/unit/fake-client';
import type { Answered } from '../../api/client';
import { AppController } from '../../controller/controller';
import { mainWindow } from '../../../tests/unit/windows';
import { MeetingsList } from './MeetingsList';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
const rig = useController();
afterEach(cleanup);

type Page = Answered<'listSourceItems'>;

function page(titles: string[], nextCursor: string | null): Page {
  const items = titles.map((title, n) => ({
    id: uuid(900 + title.length * 10 + n),
    app: 'rec',
    kind: 'meeting',
    title,
    url: null,
    author: 'Maya Lindqvist',
    at: rig.data.session.now,
    kept: 0,
    toCheck: 0,
    preview: null,
    durationS: 1800,
    project: null,
    link: { kind: 'meeting', recordingId: uuid(800 + title.length * 10 + n), atMs: null },
    canMove: false,
  }));
  return { items, nextCursor } as unknown as Page;
}

const titles = () => screen.getAllByRole('listitem').map((row) => row.querySelector('.stack > span')?.textContent);

test('a first page asked for before “Show more” appended a page does not take the appended rows away', async () => {
  const fake = fakeClient();
  const firsts: ((answer: Page) => void)[] = [];
  fake.answer('listSourceItems', ({ query }) =>
    query?.cursor ? page(['Board prep'], null) : new Promise<Page>((resolve) => firsts.push(resolve)),
  );
  render(
    <AppController features={mainWindow} client={fake.client} data={rig.data} reload={() => {}}>
      <MeetingsList />
    </AppController>,
  );
  await waitFor(() => expect(firsts).toHaveLength(1));
  firsts[0]!(page(['Pricing call'], 'c2'));
  await screen.findByRole('button', { name: 'Show more' });
  // The window shows again: the first page is asked for once more, and answers late.
  document.dispatchEvent(new Event('visibilitychange'));
  await waitFor(() => expect(firsts).toHaveLength(2));
  fireEvent.click(screen.getByRole('button', { name: 'Show more' }));
  await waitFor(() => expect(titles()).toEqual(['Pricing call', 'Board prep']));
  firsts[1]!(page(['Pricing call'], 'c2'));
  await new Promise((done) => setTimeout(done, 50));
  expect(titles()).toEqual(['Pricing call', 'Board prep']);
  expect(screen.queryByRole('button', { name: 'Show more' })).toBeNull();
});
