// Home's onboarding card and the AI tools tab's card over the loopback service, the service playing
// the AI tool.
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { useController } from '../../../tests/unit/controller-rig';
import type { ApiClient } from '../../api/client';
import type { CortelData } from '../../controller/loader';
import { AppController } from '../../controller/controller';
import { mainWindow } from '../../../tests/unit/windows';
import { AgentSettingsCard } from './AgentSettingsCard';
import { OnboardingCard } from './OnboardingCard';

vi.mock('../../kit/toast', () => import('../../../tests/unit/toast-record'));

const rig = useController();
afterEach(cleanup);

const act = (body: Record<string, unknown>) => rig.loopback.steer('onboarding', body);
const asked = async (route: string) => (await rig.loopback.requests()).filter((request) => request.route === route).length;
const HREF = '/?onboarding=1';

/** Both forms of the home card, once each has drawn with this name. */
async function bothCards(name: string): Promise<HTMLElement[]> {
  return waitFor(() => {
    const cards = screen.getAllByRole('region', { name });
    expect(cards).toHaveLength(2);
    return cards;
  });
}

async function show(cards: 'home' | 'settings', change: Partial<CortelData> = {}, client?: ApiClient) {
  const signedIn = client ?? (await rig.loopback.signedInClient());
  render(
    <AppController features={mainWindow} client={signedIn} data={{ ...rig.data, ...change }} reload={() => {}}>
      {cards === 'home' ? (
        <>
          <OnboardingCard href={HREF} />
          <OnboardingCard href={HREF} compact />
        </>
      ) : (
        <AgentSettingsCard />
      )}
    </AppController>,
  );
  return signedIn;
}

describe('the home card', () => {
  test('before any setup: one record is started for both forms and its prompt offered', async () => {
    await show('home');
    const [full, compact] = await bothCards('Set up with your AI tool');
    await waitFor(() => expect(within(full!).getByText(/My setup code is/, { selector: 'pre' })).toBeTruthy());
    expect(within(full!).getByText(/^Paste this in a new chat in your AI tool\./)).toBeTruthy();
    expect(within(compact!).queryByText(/My setup code is/, { selector: 'pre' })).toBeNull();
    expect(within(compact!).getByRole('button', { name: 'Copy prompt' })).toHaveProperty('disabled', false);
    expect(await asked('startAgentOnboarding')).toBe(1);
  });

  test('without a working AI tool it points to the AI tools tab', async () => {
    await show('home', { connections: [] });
    const [full] = await bothCards('Set up with your AI tool');
    expect(within(full!).getByRole('link', { name: 'Settings → AI tools' }).getAttribute('href')).toBe('#/settings/tools');
    expect(full!.textContent).toContain('Add Quillon to your AI tool in Settings → AI tools, then paste this in a new chat there. It looks at your work');
  });

  test('a waiting record’s prompt is used, not replaced', async () => {
    const client = await rig.loopback.signedInClient();
    const { session } = await client.call('startAgentOnboarding');
    await show('home', {}, client);
    const [full] = await bothCards('Set up with your AI tool');
    await waitFor(() => expect(within(full!).getByText(session.prompt.trim().split('\n')[0]!, { exact: false })).toBeTruthy());
    expect(await asked('startAgentOnboarding')).toBe(1);
  });

  test('while the AI tool works: the progress, followed as it changes', async () => {
    const client = await rig.loopback.signedInClient();
    await client.call('startAgentOnboarding');
    await act({ act: 'connect', name: 'Claude (finch)' });
    await act({ act: 'propose', projects: [{ name: 'Harbour redesign' }, { name: 'Hiring' }] });
    await show('home', {}, client);
    const [full, compact] = await bothCards('Setup in progress');
    expect(within(full!).getByText('Claude found 2 projects. Choose which to bring in.')).toBeTruthy();
    expect(within(compact!).getByRole('link', { name: 'Back to setup' }).getAttribute('href')).toBe(HREF);
    await act({ act: 'ask', stop: 'bring_in', question: 'Bring them in?', projects: ['Hiring'] });
    await waitFor(() => expect(within(full!).getByText('Claude asked you something. Answer it in Claude.')).toBeTruthy(), { timeout: 15_000 });
  });

  test('after a finished setup, links that wait are offered for review without a prompt', async () => {
    await act({ act: 'current', ran: true, linksToReview: '00000000-0000-4000-8000-000000000077' });
    await show('home');
    const [full] = await bothCards('What we picked up from your links');
    expect(within(full!).getByText(/We read your links\. Keep what’s right and fix what’s close\./)).toBeTruthy();
    expect(within(full!).getByRole('link', { name: 'Review what we picked up' }).getAttribute('href')).toBe(`${HREF}&step=picked`);
    expect(within(full!).queryByRole('button', { name: 'Copy prompt' })).toBeNull();
    expect(await asked('startAgentOnboarding')).toBe(0);
  });

  test('after a finished setup with nothing waiting, no card', async () => {
    await act({ act: 'current', ran: true });
    await show('home');
    // Both forms ask at once, and the client sends the one read for both.
    await waitFor(async () => expect(await asked('currentAgentOnboarding')).toBe(1));
    await new Promise((done) => setTimeout(done, 300));
    expect(screen.queryByRole('region')).toBeNull();
  });

  test('a code that does not come can be asked for again', async () => {
    await rig.loopback.steer('script', { route: 'startAgentOnboarding', status: 503, body: { error: 'unavailable', message: 'Later.' } });
    await show('home');
    const [full] = await bothCards('Set up with your AI tool');
    const alert = await within(full!).findByRole('alert');
    expect(alert.textContent).toContain('Your code didn’t come. Check your connection and try again.');
    fireEvent.click(within(alert).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(within(full!).queryByRole('alert')).toBeNull());
    await waitFor(() => expect(within(full!).getByRole('button', { name: 'Copy prompt' })).toHaveProperty('disabled', false));
  });
});

describe('the AI tools tab’s card', () => {
  test('for a person who never set up: the prompt of a record it starts', async () => {
    await show('settings');
    const card = await screen.findByRole('region', { name: 'Set up with your AI tool' });
    expect(card.textContent).toContain('Connect your AI tool below if it isn’t yet, then paste this in a new chat there.');
    await waitFor(() => expect(within(card).getByRole('button', { name: 'Copy prompt' })).toHaveProperty('disabled', false));
    expect(await asked('startAgentOnboarding')).toBe(1);
  });

  test.each([
    ['a setup ran before', async () => void (await act({ act: 'current', ran: true }))],
    [
      'one is working',
      async (client: ApiClient) => {
        await client.call('startAgentOnboarding');
        await act({ act: 'connect' });
      },
    ],
  ])('none when %s', async (_, given) => {
    const client = await rig.loopback.signedInClient();
    await given(client);
    const before = await asked('startAgentOnboarding');
    await show('settings', {}, client);
    await waitFor(async () => expect(await asked('currentAgentOnboarding')).toBe(1));
    expect(screen.queryByRole('region')).toBeNull();
    expect(await asked('startAgentOnboarding')).toBe(before);
  });
});
